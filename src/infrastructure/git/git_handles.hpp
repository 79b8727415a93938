#pragma once

#include <git2.h>

#include <utility>

namespace quelto_app_lib::infrastructure::git {

// Owns one C object and frees it with `Free` when it goes. Move-only, so each
// object has exactly one owner; `out()` hands libgit2 the slot of an output
// parameter, whose result is ours to free.
template <class T, void (*Free)(T*)>
class Handle {
 public:
  Handle() = default;
  explicit Handle(T* owned) : m_ptr(owned) {}
  Handle(Handle&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) reset(std::exchange(other.m_ptr, nullptr));
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { reset(); }

  T* get() const { return m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

  // Frees what is held and gives the empty slot to an output parameter.
  T** out() {
    reset();
    return &m_ptr;
  }

  void reset(T* owned = nullptr) {
    if (m_ptr) Free(m_ptr);
    m_ptr = owned;
  }

 private:
  T* m_ptr = nullptr;
};

using Repository = Handle<git_repository, git_repository_free>;
using Reference = Handle<git_reference, git_reference_free>;
using Object = Handle<git_object, git_object_free>;
using BranchIterator = Handle<git_branch_iterator, git_branch_iterator_free>;
using StatusList = Handle<git_status_list, git_status_list_free>;
using Config = Handle<git_config, git_config_free>;

// A git_buf filled by libgit2 and disposed of here.
class Buffer {
 public:
  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { git_buf_dispose(&m_buf); }

  git_buf* out() {
    git_buf_dispose(&m_buf);
    return &m_buf;
  }
  // Borrowed from this buffer; valid while it lives.
  const char* c_str() const { return m_buf.ptr ? m_buf.ptr : ""; }

 private:
  git_buf m_buf = GIT_BUF_INIT;
};

}  // namespace quelto_app_lib::infrastructure::git
