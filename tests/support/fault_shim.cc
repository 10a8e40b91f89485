// Preloaded into a program under test: faults that a machine gives rarely
// and never on demand.
//   VELK_TEST_FAIL_FSYNC=1          fsync and fdatasync of a regular file fail
//                                   with EIO (a directory's still sync)
//   VELK_TEST_FAIL_NEW_AFTER=CALL:N on the thread that first completes CALL
//                                   (rename or pthread_create), the allocation
//                                   by operator new N after it (0: the next
//                                   one) throws std::bad_alloc, once
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

namespace {

template <typename Fn>
Fn Real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool FailsSync(int fd) {
  const char* fail = std::getenv("VELK_TEST_FAIL_FSYNC");
  struct stat st;
  return fail && *fail == '1' && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Allocations the thread lets through before the one that fails; -1 while
// nothing is planned.
__attribute__((tls_model("initial-exec"))) thread_local long allocations_left = -1;
std::atomic<bool> planned{false};

// Plans the failing allocation on this thread if `call` is the one named.
void After(std::string_view call) {
  const char* plan = std::getenv("VELK_TEST_FAIL_NEW_AFTER");
  if (!plan) return;
  const std::string_view s(plan);
  const std::size_t colon = s.find(':');
  if (colon == std::string_view::npos || s.substr(0, colon) != call) return;
  if (planned.exchange(true)) return;
  allocations_left = std::strtol(plan + colon + 1, nullptr, 10);
}

}  // namespace

void* operator new(std::size_t size) {
  if (allocations_left >= 0 && allocations_left-- == 0) throw std::bad_alloc();
  static const auto real = Real<void* (*)(std::size_t)>("_Znwm");
  return real(size);
}

extern "C" {

int fsync(int fd) {
  static const auto real = Real<int (*)(int)>("fsync");
  if (FailsSync(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static const auto real = Real<int (*)(int)>("fdatasync");
  if (FailsSync(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int rename(const char* from, const char* to) {
  static const auto real = Real<int (*)(const char*, const char*)>("rename");
  const int done = real(from, to);
  if (done == 0) After("rename");
  return done;
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
  static const auto real = Real<int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>("pthread_create");
  const int done = real(thread, attr, start, arg);
  if (done == 0) After("pthread_create");
  return done;
}

}  // extern "C"
