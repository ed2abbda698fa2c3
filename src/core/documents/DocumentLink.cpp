#include "core/documents/DocumentLink.h"

#include <fmt/format.h>

#include "core/session/AppContext.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace {

bool isVersionKind(LinkKind k) {
    return k == LinkKind::Version || k == LinkKind::Restore;
}

// A name from a server path goes into the query as one value: every character that could end it
// or start another parameter is escaped, and the service decodes it to the same text.
std::string queryValue(const std::string& text) {
    return stringWithPercentEscape(text);
}

// The link kind decides which parameters appear. A version link to "plan" with a timestamp gives
// "&ver=f&s3=1&tmp=plan&ts=1"; a template of that name gives "&s3=1&tpl=plan&ext=" and its
// extension.
std::string parameterTail(const LocalTarget& t, const std::string& fileName, bool forTimestamp) {
    std::string tail;
    const bool version = isVersionKind(t.kind);
    if (version)
        tail += "&ver=f";
    const bool s3 = version || t.kind == LinkKind::Template || t.kind == LinkKind::Temporary;
    tail += s3 ? "&s3=1" : "&s3=0";
    if (t.kind == LinkKind::Installer)
        tail += "&zvmac_dd=" + queryValue(fileName);
    if (t.kind == LinkKind::Template)
        tail += "&tpl=" + queryValue(fileName);
    if (version || t.kind == LinkKind::Temporary)
        tail += "&tmp=" + queryValue(fileName);
    if (forTimestamp)
        tail += "&ts=1";
    if (!version)
        tail += "&ext=" + queryValue(t.extension);
    return tail;
}

}  // namespace

std::optional<DocumentLink> analyseDocumentLink(AppContext& ctx, const std::string& serverPath,
                                                const std::string& operation, bool forTimestamp,
                                                const DescribeFile& describe) {
    const SessionState& st = ctx.state;
    LocalFolders folders(ctx);
    const std::string normalised = LocalFolders::normaliseServerPath(serverPath);
    auto target = folders.deriveLocalTarget(normalised, st.cid);
    if (!target) {
        log("GetWebRequest_ Link: {} names no file", serverPath);
        return std::nullopt;
    }
    DocumentLink link;
    link.localPath = target->localPath;
    // The description is requested only when there is a file id and the caller supplied a
    // callback; otherwise the derived local path stands.
    if (!target->fileId.empty() && describe) {
        link.localPath = LocalFolders::applyDisplayName(link.localPath, target->fileId,
                                                        describe(target->fileId));
    }
    // A restore link points the session at the document itself, not at the old version. A plain
    // version link leaves the field empty, which applyToCurrentTransfer takes as "keep the old
    // value".
    if (target->kind == LinkKind::Restore) {
        link.currentServerPath = target->documentServerPath;
    } else if (target->kind != LinkKind::Version) {
        link.currentServerPath = normalised;
    }

    // The name comes from the server path, not from link.localPath, which the description may have
    // changed.
    const std::string fileName = LocalFolders::lastPathComponent(normalised);
    // Version and restore links send an empty file_id, but link.target keeps the id and the
    // session still receives it.
    const std::string fileId = isVersionKind(target->kind) ? "" : target->fileId;
    const std::string query = fmt::format(
        "?c={}&u={}&op={}&file_id={}{}", st.legacyUserHash, queryValue(st.werk),
        queryValue(operation), queryValue(fileId), parameterTail(*target, fileName, forTimestamp));
    link.url = target->kind == LinkKind::Installer
                   ? fmt::format("{}A{}{}", st.zvZone, "/mac_download.php", query)
                   : st.zvZone + "/users/zv_file_manage.php" + query;
    log("GetWebRequest_ Link url={}", link.url);
    // The move comes last because the query and the address above still read the target.
    link.target = std::move(*target);
    return link;
}

void applyToCurrentTransfer(SessionState& st, const DocumentLink& link) {
    st.currentLocalPath = link.localPath;
    st.currentFileId = link.target.fileId;
    // When the extension is not known, the session keeps the one from the previous transfer.
    if (link.target.extensionKnown)
        st.currentFileExt = link.target.extension;
    if (link.currentServerPath)
        st.currentServerPath = *link.currentServerPath;
    st.currentIsTemplate = link.target.kind == LinkKind::Template;
}

}  // namespace zv
