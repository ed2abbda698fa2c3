/*
 * Builds the text placed around a document in a one-part form upload; multipartUpload() runs the
 * file name through escapeMultipartFileName() before quoting it in the part's header.
 */
#include "core/api/MultipartBody.h"

namespace zv {

std::string escapeMultipartFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '"':
                out += "%22";
                break;
            case '\r':
                out += "%0D";
                break;
            case '\n':
                out += "%0A";
                break;
            default:
                out += c;
                break;
        }
    }
    return out;
}

MultipartUpload multipartUpload(std::string_view fileName) {
    const std::string boundary = kMultipartBoundary;
    MultipartUpload m;
    m.contentType = "multipart/form-data; boundary=" + boundary;
    // The empty line ends the part's headers, so the document's bytes must follow directly.
    m.prefix = "--" + boundary + "\r\n" +
               "Content-Disposition: form-data; name=\"file\"; filename=\"" +
               escapeMultipartFileName(fileName) + "\"\r\n\r\n";
    // This leading CR LF belongs to the boundary, not to the document.
    m.suffix = "\r\n--" + boundary + "--\r\n";
    return m;
}

}  // namespace zv
