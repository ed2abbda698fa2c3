#pragma once
// The upload body: one form part named "file" holding the document, between the bytes written
// before and after it. The document itself is streamed from disk between `prefix` and `suffix`.
#include <string>
#include <string_view>

namespace zv {

inline constexpr const char* kMultipartBoundary = "0xKhTmLbOuNdArY";

struct MultipartUpload {
    std::string contentType;  // "multipart/form-data; boundary=0xKhTmLbOuNdArY"
    std::string prefix;       // boundary line and the part's Content-Disposition header
    std::string suffix;       // CR LF and the closing boundary
};

// The file name as it may stand inside the quoted filename parameter: a double quote, CR and LF
// are percent-encoded as browsers do (%22, %0D, %0A), so a name can never end the parameter or
// the header and smuggle in a header or part of its own. Everything else is kept as UTF-8.
std::string escapeMultipartFileName(std::string_view name);

MultipartUpload multipartUpload(std::string_view fileName);

}  // namespace zv
