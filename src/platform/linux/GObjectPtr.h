#pragma once
// Small owning wrappers for GLib objects. Ownership is always explicit: adopt() takes over a
// reference the caller already owns (a "transfer full" return value), ref() adds a reference
// of its own (a "transfer none" value). Nothing converts implicitly, so a reference can neither
// leak nor be dropped twice by accident.
#include <glib-object.h>

#include <string_view>
#include <utility>

namespace zv {

template <typename T>
class GObjectPtr {
  public:
    GObjectPtr() = default;
    ~GObjectPtr() { reset(); }

    static GObjectPtr adopt(T* object) {
        GObjectPtr p;
        p.ptr_ = object;
        return p;
    }
    static GObjectPtr ref(T* object) {
        GObjectPtr p;
        if (object)
            p.ptr_ = static_cast<T*>(g_object_ref(object));
        return p;
    }
    // For floating references (GtkWidget and friends): sinks the floating reference or adds one.
    static GObjectPtr refSink(T* object) {
        GObjectPtr p;
        if (object)
            p.ptr_ = static_cast<T*>(g_object_ref_sink(object));
        return p;
    }

    GObjectPtr(const GObjectPtr& other) : ptr_(other.ptr_) {
        if (ptr_)
            g_object_ref(ptr_);
    }
    GObjectPtr& operator=(const GObjectPtr& other) {
        GObjectPtr copy(other);
        swap(copy);
        return *this;
    }
    GObjectPtr(GObjectPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr&& other) noexcept {
        GObjectPtr moved(std::move(other));
        swap(moved);
        return *this;
    }

    void reset() {
        if (T* p = std::exchange(ptr_, nullptr))
            g_object_unref(p);
    }
    // Gives up ownership without dropping the reference.
    T* release() { return std::exchange(ptr_, nullptr); }
    void swap(GObjectPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

    T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

  private:
    T* ptr_ = nullptr;
};

// A GError that is freed when it goes out of scope; pass out() where GLib wants a GError**.
class GErrorHolder {
  public:
    GErrorHolder() = default;
    ~GErrorHolder() { reset(); }
    GErrorHolder(const GErrorHolder&) = delete;
    GErrorHolder& operator=(const GErrorHolder&) = delete;

    GError** out() {
        reset();
        return &error_;
    }
    void reset() {
        if (error_)
            g_error_free(std::exchange(error_, nullptr));
    }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const {
        return error_ && error_->message ? error_->message : "unknown error";
    }
    const GError* get() const { return error_; }

  private:
    GError* error_ = nullptr;
};

// A g_malloc'ed string (a "transfer full" gchar*).
class GCharPtr {
  public:
    explicit GCharPtr(gchar* s = nullptr) : s_(s) {}
    ~GCharPtr() { g_free(s_); }
    GCharPtr(const GCharPtr&) = delete;
    GCharPtr& operator=(const GCharPtr&) = delete;
    const gchar* get() const { return s_; }
    std::string_view view() const { return s_ ? std::string_view(s_) : std::string_view(); }

  private:
    gchar* s_;
};

// A signal connection that is disconnected when it goes away (or earlier, with disconnect()),
// so that no handler outlives the C++ object it calls into.
class SignalConnection {
  public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : instance_(instance), id_(id) {}
    ~SignalConnection() { disconnect(); }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    SignalConnection(SignalConnection&& o) noexcept
        : instance_(std::exchange(o.instance_, nullptr)), id_(std::exchange(o.id_, 0)) {}
    SignalConnection& operator=(SignalConnection&& o) noexcept {
        if (this != &o) {
            disconnect();
            instance_ = std::exchange(o.instance_, nullptr);
            id_ = std::exchange(o.id_, 0);
        }
        return *this;
    }
    void disconnect() {
        if (instance_ && id_ && g_signal_handler_is_connected(instance_, id_)) {
            g_signal_handler_disconnect(instance_, id_);
        }
        instance_ = nullptr;
        id_ = 0;
    }

  private:
    gpointer instance_ = nullptr;
    gulong id_ = 0;
};

}  // namespace zv
