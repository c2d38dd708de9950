/*
 * Runs a callable on a new pthread with a chosen stack size and joins it before returning. Because
 * of the join, the thread may use the address of the local body for its whole life.
 */
#include "main/stack_thread.hpp"

#include <pthread.h>

#include <cstring>

#include "common/files.hpp"
#include "common/runtime.hpp"

namespace vz::app {

namespace {

void* thread_main(void* arg) {
  run_guarded(*static_cast<std::function<void()>*>(arg));
  return nullptr;
}

}  // namespace

std::expected<void, std::string> run_on_stack_thread(std::size_t stack_bytes, std::function<void()> body) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(files::os_error_text(rc));
  // If setting the stack size fails, no thread is created, and that code is reported after the
  // attributes are destroyed.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  pthread_t thread;
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, &body);
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(files::os_error_text(rc));
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace vz::app
