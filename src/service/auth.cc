/*
 * Hands out one auth object, a function-local static, kept in AuthService.
 */
#include "service/auth.h"

namespace velk {

auth* newAuth() {
  static auth instance;
  return &instance;
}

auth* AuthService = newAuth();

}  // namespace velk
