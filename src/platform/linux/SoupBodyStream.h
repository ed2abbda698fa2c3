#pragma once
// A GInputStream that reads prefix bytes, then a file from disk, then suffix bytes: the body of a
// multipart upload, streamed so that a document is never held in memory (SoupMultipart would
// hold it whole). The file is opened and measured when the stream is made; if it shrinks while
// it is being sent the read fails rather than sending fewer bytes than announced.
#include <gio/gio.h>

#include <cstdint>
#include <string>

namespace zv {

struct SoupBodyStreamResult {
    GInputStream* stream = nullptr;  // owned by the caller (transfer full); nullptr on failure
    std::uint64_t length = 0;        // prefix + file + suffix, in bytes
    std::string error;               // why the file could not be opened
};

SoupBodyStreamResult soupBodyStreamNew(const std::string& prefix, const std::string& path,
                                       const std::string& suffix);

}  // namespace zv
