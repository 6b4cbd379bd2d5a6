#pragma once
// The coroutine support of whichever standard library builds this: <coroutine>, or the older
// <experimental/coroutine> (Emscripten's libc++), whose names are made the standard's.
#if __has_include(<coroutine>)
#include <coroutine>
#else
#include <experimental/coroutine>
namespace std {
using std::experimental::coroutine_handle;
using std::experimental::coroutine_traits;
using std::experimental::noop_coroutine;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
}  // namespace std
#endif
