/*
 * Defines a GObject stream type whose bytes are two strings with an open file between them. One
 * position over the whole body says which of the three parts a read falls in, and a single read
 * may cross from one part into the next. The maker opens and measures the file before it creates
 * the object, so the length it reports is the length the reads hold to. Closing the stream
 * releases the descriptor, and finalizing it releases the rest.
 */
#include "platform/linux/SoupBodyStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace zv {
namespace {

struct BodyData {
    std::string prefix;
    std::string suffix;
    int fd = -1;
    std::uint64_t fileSize = 0;
    std::uint64_t position = 0;  // within the whole body

    // With a prefix of 100 bytes, a file of 1000 and a suffix of 20 this is 1120; the file starts
    // at position 100 and the suffix at 1100.
    std::uint64_t total() const { return prefix.size() + fileSize + suffix.size(); }
    ~BodyData() {
        if (fd >= 0)
            ::close(fd);
    }
};

struct ZvBodyStream {
    GInputStream parent;
    // A pointer, because GObject allocates the instance as raw zeroed memory and runs no C++
    // constructors; the instance initializer and the finalizer do the new and delete.
    BodyData* data;
};

struct ZvBodyStreamClass {
    GInputStreamClass parent;
};

BodyData& dataOf(GInputStream* stream) {
    return *reinterpret_cast<ZvBodyStream*>(stream)->data;
}

// Copies from an in-memory part of the body that spans [start, start + part.size()).
std::size_t copyPart(BodyData& d, const std::string& part, std::uint64_t start, char* out,
                     std::size_t room) {
    // Also answers 0 for an empty part, so callers need not test for a missing prefix or suffix.
    if (d.position < start || d.position >= start + part.size())
        return 0;
    const std::size_t offset = static_cast<std::size_t>(d.position - start);
    const std::size_t n = std::min(room, part.size() - offset);
    std::memcpy(out, part.data() + offset, n);
    d.position += n;
    return n;
}

// Fills the buffer from prefix, file and suffix in turn. Once the position reaches the total, all
// three steps add nothing and the 0 returned means end of stream.
gssize bodyRead(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                GError** error) {
    if (g_cancellable_set_error_if_cancelled(cancellable, error))
        return -1;
    BodyData& d = dataOf(stream);
    char* out = static_cast<char*>(buffer);
    std::size_t done = copyPart(d, d.prefix, 0, out, count);
    const std::uint64_t fileStart = d.prefix.size();
    const std::uint64_t fileEnd = fileStart + d.fileSize;
    // When the prefix did not fit into the buffer the position is still before the file, so this
    // loop is skipped.
    while (done < count && d.position >= fileStart && d.position < fileEnd) {
        const std::uint64_t offset = d.position - fileStart;
        // Capped at the size measured on opening: bytes appended to the file later are not sent,
        // since they would exceed the announced length.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(count - done, d.fileSize - offset));
        // pread takes the offset from the body position and leaves the descriptor's own offset
        // alone, so `position` is the only state to keep right.
        const ssize_t got = ::pread(d.fd, out + done, want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (done > 0)
                return static_cast<gssize>(done);  // report the error on the next read
            if (got < 0) {
                const int e = errno;
                g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(e), std::strerror(e));
            } else {
                g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED,
                                    "the file became shorter while it was being sent");
            }
            return -1;
        }
        d.position += static_cast<std::uint64_t>(got);
        done += static_cast<std::size_t>(got);
    }
    done += copyPart(d, d.suffix, fileEnd, out + done, count - done);
    return static_cast<gssize>(done);
}

// Reads from a local file finish at once, so the asynchronous read is the blocking one wrapped
// in a task. GIO would otherwise run every read on a thread of its pool.
void bodyReadAsync(GInputStream* stream, void* buffer, gsize count, int priority,
                   GCancellable* cancellable, GAsyncReadyCallback callback, gpointer userData) {
    GTask* task = g_task_new(stream, cancellable, callback, userData);
    g_task_set_priority(task, priority);
    GError* error = nullptr;
    const gssize n = bodyRead(stream, buffer, count, cancellable, &error);
    if (n < 0) {
        // The task takes ownership of the error, so it is not freed here.
        g_task_return_error(task, error);
    } else {
        g_task_return_int(task, n);
    }
    g_object_unref(task);
}

gssize bodyReadFinish(GInputStream* /*stream*/, GAsyncResult* result, GError** error) {
    return g_task_propagate_int(reinterpret_cast<GTask*>(result), error);
}

gboolean bodyClose(GInputStream* stream, GCancellable* /*cancellable*/, GError** /*error*/) {
    BodyData& d = dataOf(stream);
    if (d.fd >= 0) {
        ::close(d.fd);
        // Marks the descriptor as gone; otherwise the destructor would close the same number
        // again, which may belong to another file by then.
        d.fd = -1;
    }
    return TRUE;
}

void bodyFinalize(GObject* object) {
    auto* self = reinterpret_cast<ZvBodyStream*>(object);
    delete self->data;
    self->data = nullptr;
    auto* parent = static_cast<GObjectClass*>(g_type_class_peek_parent(G_OBJECT_GET_CLASS(object)));
    // Chaining up lets the parent classes release what they hold, and has to come last because the
    // instance is theirs.
    parent->finalize(object);
}

void bodyClassInit(gpointer klass, gpointer /*classData*/) {
    auto* objectClass = static_cast<GObjectClass*>(klass);
    objectClass->finalize = bodyFinalize;
    auto* streamClass = static_cast<GInputStreamClass*>(klass);
    streamClass->read_fn = bodyRead;
    streamClass->read_async = bodyReadAsync;
    streamClass->read_finish = bodyReadFinish;
    streamClass->close_fn = bodyClose;
}

void bodyInstanceInit(GTypeInstance* instance, gpointer /*klass*/) {
    reinterpret_cast<ZvBodyStream*>(instance)->data = new BodyData;
}

GType bodyStreamType() {
    // A type name can be registered once per process; the static local makes that happen on the
    // first call only, even with several threads.
    static const GType type = g_type_register_static_simple(
        G_TYPE_INPUT_STREAM, "ZvUploadBodyStream", sizeof(ZvBodyStreamClass), bodyClassInit,
        sizeof(ZvBodyStream), bodyInstanceInit, static_cast<GTypeFlags>(0));
    return type;
}

}  // namespace

SoupBodyStreamResult soupBodyStreamNew(const std::string& prefix, const std::string& path,
                                       const std::string& suffix) {
    SoupBodyStreamResult result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = std::strerror(errno);
        return result;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        result.error = S_ISREG(st.st_mode) ? std::strerror(errno) : "not a regular file";
        ::close(fd);
        return result;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    auto* stream = static_cast<GInputStream*>(g_object_new(bodyStreamType(), nullptr));
    BodyData& d = dataOf(stream);
    d.prefix = prefix;
    d.suffix = suffix;
    d.fd = fd;
    // From here on the stream owns the descriptor; the failure paths above had to close it
    // themselves.
    d.fileSize = static_cast<std::uint64_t>(st.st_size);
    result.stream = stream;
    result.length = d.total();
    return result;
}

}  // namespace zv
