#include "service/auth.h"

namespace velk {

auth* AuthService = nullptr;

auth* newAuth() {
  static auth instance;
  return &instance;
}

}  // namespace velk
