#include "service/auth.h"

namespace velk {

auth* newAuth() {
  static auth instance;
  return &instance;
}

// Made before anything runs, like every service object; it holds no state.
auth* AuthService = newAuth();

}  // namespace velk
