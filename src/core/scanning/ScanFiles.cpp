#include "core/scanning/ScanFiles.h"

#include "core/platform/Pdf.h"
#include "core/util/Log.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace zv::scanfiles {
namespace {
namespace fs = std::filesystem;

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? "" : name.substr(dot + 1);
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Natural order: runs of digits compare by value, the rest by character.
bool naturalLess(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            size_t ei = i, ej = j;
            while (ei < a.size() && isDigit(a[ei])) ++ei;
            while (ej < b.size() && isDigit(b[ej])) ++ej;
            std::string da = a.substr(i, ei - i), db = b.substr(j, ej - j);
            da.erase(0, std::min(da.find_first_not_of('0'), da.size()));
            db.erase(0, std::min(db.find_first_not_of('0'), db.size()));
            if (da.size() != db.size())
                return da.size() < db.size();
            if (da != db)
                return da < db;
            i = ei;
            j = ej;
            continue;
        }
        if (a[i] != b[j])
            return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

bool isPdfName(const std::string& name) {
    return lower(extensionOf(name)) == "pdf";
}

// Scan order: the names without their extensions in natural order ("Scan" before "Scan 0"
// before "Scan 2" before "Scan 10"), then the extensions.
bool scanOrderLess(const std::string& a, const std::string& b) {
    const auto stem = [](const std::string& n) {
        const auto dot = n.rfind('.');
        return dot == std::string::npos || dot == 0 ? n : n.substr(0, dot);
    };
    const std::string sa = stem(a), sb = stem(b);
    if (sa != sb)
        return naturalLess(sa, sb);
    return a < b;
}

}  // namespace

std::vector<std::string> listFiles(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;  // ".DS_Store" and our own hidden files
        std::error_code tec;
        if (!it->is_regular_file(tec))
            continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), scanOrderLess);
    return names;
}

void clearFolder(const std::string& folder) {
    std::error_code ec;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() != ".DS_Store")
            entries.push_back(it->path());
    }
    for (const auto& p : entries) {
        std::error_code rec;
        fs::remove_all(p, rec);  // a failure leaves the entry; nothing else depends on it
    }
}

std::string nextPageName(const std::string& folder, const std::string& extension) {
    const std::string dotExt = extension.empty() ? "" : "." + extension;
    const auto taken = [&](const std::string& name) {
        std::error_code ec;
        return fs::exists(fs::path(folder) / name, ec);
    };
    if (!taken("Scan" + dotExt) && !taken("Scan 0" + dotExt))
        return "Scan" + dotExt;
    for (int n = 1;; ++n) {
        const std::string name = "Scan " + std::to_string(n) + dotExt;
        if (!taken(name))
            return name;
    }
}

std::optional<std::string> safeFileId(const std::string& fileId) {
    if (fileId.empty() || fileId == "." || fileId == "..")
        return std::nullopt;
    for (const unsigned char c : fileId) {
        if (c == '/' || c < 0x20 || c == 0x7f)
            return std::nullopt;
    }
    return fileId;
}

BuildResult buildQueuedDocument(const std::string& scansFolder, const std::string& target,
                                PdfTools& pdf) {
    BuildResult result;
    const fs::path source(scansFolder);
    std::vector<std::string> first = listFiles(scansFolder);
    result.files = static_cast<int>(first.size());
    if (first.empty())
        return result;
    const bool pdfSeen = std::any_of(first.begin(), first.end(), isPdfName);
    const std::string lastExt = lower(extensionOf(first.back()));

    if (first.size() >= 2) {
        // The first page of a session is "Scan"; it becomes "Scan 0" so that it sorts first.
        const std::string dotExt = lastExt.empty() ? "" : "." + lastExt;
        std::error_code ec;
        if (fs::exists(source / ("Scan" + dotExt), ec) &&
            !fs::exists(source / ("Scan 0" + dotExt), ec))
            fs::rename(source / ("Scan" + dotExt), source / ("Scan 0" + dotExt), ec);
    }

    if (pdfSeen && first.size() == 1) {
        std::error_code ec;
        fs::rename(source / first.front(), target, ec);
        if (ec) {
            log("Error: moving the scan {} to {} failed: {}", (source / first.front()).string(),
                target, ec.message());
            return result;
        }
        result.queued = true;
        return result;
    }

    std::vector<PdfPart> parts;
    for (const std::string& name : listFiles(scansFolder)) {
        const std::string path = (source / name).string();
        const bool image = !isPdfName(name);
        if (image)
            logText(path);
        parts.push_back({path, image});
    }
    const fs::path targetPath(target);
    const std::string temp =
        (targetPath.parent_path() / ("." + targetPath.filename().string() + ".part")).string();
    const PdfJoinResult joined = pdf.join(parts, temp);
    result.failed = joined.failed;
    result.pages = joined.pages;
    for (const std::string& f : joined.failed) log("Scan: no page could be taken from {}", f);
    if (!joined.written) {
        log("Error: the scanned document {} could not be written: {}", target, joined.error);
        std::error_code ec;
        fs::remove(temp, ec);
        return result;
    }
    std::error_code ec;
    fs::rename(temp, target, ec);
    if (ec) {
        log("Error: moving the scanned document to {} failed: {}", target, ec.message());
        fs::remove(temp, ec);
        return result;
    }
    result.queued = true;
    return result;
}

}  // namespace zv::scanfiles
