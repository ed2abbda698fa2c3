#include "platform/linux/LinuxInUse.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "core/documents/DocumentFiles.h"
#include "core/platform/MainLoop.h"
#include "core/util/Log.h"
#include "core/util/Text.h"

namespace zv {
namespace {

bool allDigits(const char* s) {
    if (!*s)
        return false;
    for (; *s; ++s) {
        if (!std::isdigit(static_cast<unsigned char>(*s)))
            return false;
    }
    return true;
}

// The numeric entries of the proc root: one per process.
std::vector<std::string> processIds(const std::string& procRoot) {
    std::vector<std::string> ids;
    DIR* d = ::opendir(procRoot.c_str());
    if (!d)
        return ids;
    while (const dirent* e = ::readdir(d)) {
        if (allDigits(e->d_name))
            ids.emplace_back(e->d_name);
    }
    ::closedir(d);
    return ids;
}

std::string shortHost(const std::string& host) {
    const auto dot = host.find('.');
    return toLowerAscii(dot == std::string::npos ? host : host.substr(0, dot));
}

std::string thisHost() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0)
        return "";
    return buf;
}

// File systems whose files may be another computer's: a lock file there says nothing about
// programs on this machine.
bool onNetworkFileSystem(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) != 0)
        return false;
    const auto type = static_cast<unsigned long>(fs.f_type);
    constexpr unsigned long kCifs = 0xFF534D42UL, kSmb2 = 0xFE534D42UL, kCeph = 0x00C36400UL,
                            kAfs = 0x5346414FUL;
    return type == NFS_SUPER_MAGIC || type == SMB_SUPER_MAGIC || type == kCifs || type == kSmb2 ||
           type == kCeph || type == kAfs || type == CODA_SUPER_MAGIC || type == V9FS_MAGIC;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The thread may enter work() before this constructor returns, so the members it uses must be
// declared ahead of worker_ in the class.
LinuxInUse::LinuxInUse(MainLoop& loop, std::string procRoot)
    : loop_(loop), procRoot_(std::move(procRoot)), worker_([this] { work(); }) {}

LinuxInUse::~LinuxInUse() {
    {
        // Set under the mutex so that the worker cannot test the flag, miss the notification and
        // then sleep for good.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    // Waits for a test in progress. Jobs still queued are dropped and their answers are never
    // called.
    worker_.join();
}

void LinuxInUse::isFileHeld(const std::string& path, std::function<void(bool held)> answer) {
    areFilesHeld({path}, [answer = std::move(answer)](std::vector<bool> held) {
        answer(!held.empty() && held[0]);
    });
}

void LinuxInUse::areFilesHeld(const std::vector<std::string>& paths,
                              std::function<void(std::vector<bool> held)> answer) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back({paths, std::move(answer)});
    }
    wake_.notify_one();
}

void LinuxInUse::work() {
    for (;;) {
        // Every question waiting is answered from one walk of the processes' open files.
        std::deque<Job> batch;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (stopping_)
                return;
            batch.swap(jobs_);
        }
        std::vector<std::string> all;
        for (const auto& job : batch) all.insert(all.end(), job.paths.begin(), job.paths.end());
        std::vector<bool> held(all.size(), false);
        try {
            held = heldByOtherProcesses(all);
            for (size_t i = 0; i < all.size(); ++i) {
                if (!held[i])
                    held[i] = heldByOfficeLockFile(all[i]);
            }
        } catch (const std::exception& e) {
            log("exception: {}", e.what());
        }
        size_t at = 0;
        for (auto& job : batch) {
            std::vector<bool> mine(
                held.begin() + static_cast<std::ptrdiff_t>(at),
                held.begin() + static_cast<std::ptrdiff_t>(at + job.paths.size()));
            at += job.paths.size();
            loop_.post([answer = std::move(job.answer), mine = std::move(mine)] {
                try {
                    answer(mine);
                } catch (const std::exception& e) {
                    logException("isFileHeld", e.what());
                }
            });
        }
    }
}

bool LinuxInUse::heldByAnotherProcess(const std::string& path) const {
    return heldByOtherProcesses({path})[0];
}

std::vector<bool> LinuxInUse::heldByOtherProcesses(const std::vector<std::string>& paths) const {
    std::vector<bool> held(paths.size(), false);
    // (device, inode) of each file that exists -> the indexes of the paths that name it.
    std::map<std::pair<dev_t, ino_t>, std::vector<size_t>> wanted;
    for (size_t i = 0; i < paths.size(); ++i) {
        struct stat target {};
        if (::stat(paths[i].c_str(), &target) == 0)
            wanted[{target.st_dev, target.st_ino}].push_back(i);
    }
    if (wanted.empty())
        return held;
    size_t left = wanted.size();
    const std::string self = std::to_string(::getpid());
    for (const auto& pid : processIds(procRoot_)) {
        if (pid == self)
            continue;  // this client's own transfers do not count
        const std::string fdDir = procRoot_ + "/" + pid + "/fd";
        DIR* d = ::opendir(fdDir.c_str());
        if (!d)
            continue;  // another user's process, or gone
        while (const dirent* e = ::readdir(d)) {
            if (!allDigits(e->d_name))
                continue;
            struct stat st {};
            const std::string link = fdDir + "/" + e->d_name;
            if (::stat(link.c_str(), &st) != 0)
                continue;
            const auto it = wanted.find({st.st_dev, st.st_ino});
            if (it == wanted.end() || it->second.empty())
                continue;
            for (const size_t i : it->second) held[i] = true;
            it->second.clear();  // found; not looked for again
            --left;
        }
        ::closedir(d);
        if (left == 0)
            break;
    }
    return held;
}

bool LinuxInUse::officeProcessAlive() const {
    for (const auto& pid : processIds(procRoot_)) {
        const auto comm = readWholeFile(procRoot_ + "/" + pid + "/comm");
        if (!comm)
            continue;
        std::string name = *comm;
        while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
        if (name == "soffice.bin" || name == "soffice" || name == "oosplash")
            return true;
    }
    return false;
}

std::string LinuxInUse::lockFileHost(const std::string& content) {
    // Fields are separated by "," and end at ";"; a backslash escapes the next character.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < content.size(); ++i) {
        const char c = content[i];
        if (c == '\\' && i + 1 < content.size()) {
            fields.back() += content[++i];
        } else if (c == ',') {
            fields.emplace_back();
        } else if (c == ';') {
            break;
        } else {
            fields.back() += c;
        }
    }
    // Counted from the end (host, date, profile) so that a name holding commas does not matter.
    if (fields.size() < 4)
        return "";
    std::string host = fields[fields.size() - 3];
    while (!host.empty() && std::isspace(static_cast<unsigned char>(host.back()))) host.pop_back();
    return host;
}

std::vector<std::string> LinuxInUse::ownerFileNames(const std::string& name) {
    // The suite writes "~$" + the name, or for longer names "~$" + the name without its first
    // two characters. Both are tried: counting a file as open by mistake only delays its
    // check-in, while missing an open one would send a document that is still being edited.
    std::vector<std::string> names{"~$" + name};
    if (name.size() > 2)
        names.push_back("~$" + name.substr(2));
    return names;
}

bool LinuxInUse::heldByOfficeLockFile(const std::string& path) const {
    const std::string folder = folderOf(path);
    const std::string name = nameOf(path);

    const std::string lock = folder + "/.~lock." + name + "#";
    if (const auto content = readWholeFile(lock)) {
        const std::string host = lockFileHost(*content);
        const std::string here = thisHost();
        if (!host.empty() && !here.empty() && shortHost(host) == shortHost(here) &&
            officeProcessAlive()) {
            return true;
        }
    }
    if (!onNetworkFileSystem(folder)) {
        for (const auto& owner : ownerFileNames(name)) {
            if (isRegularFile(folder + "/" + owner))
                return true;
        }
    }
    return false;
}

}  // namespace zv
