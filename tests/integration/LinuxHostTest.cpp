// Host facts, the user defaults file and the settings file of the Linux platform layer, against
// fixed inputs and real files in a temporary folder.
#include "platform/linux/KeyFileUserDefaults.h"
#include "platform/linux/LinuxHost.h"
#include "platform/linux/LocaleFacts.h"
#include "platform/linux/SettingsLoader.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace zv {
namespace {

namespace fs = std::filesystem;

// A folder of its own under the temporary folder, removed afterwards.
class ScratchDir {
  public:
    // mkdtemp replaces the six X characters in place and creates the folder under the resulting
    // name, so it needs a writable buffer. path_ takes its own copy before pattern goes out of
    // scope.
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "zv-linux-test.XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor, which
    // would end the whole test program.
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    // A copy would name the same folder, and the first of the two to go would delete it under the
    // other.
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    // Missing parent folders are made first. The unnamed stream closes at the end of its
    // statement, so the text has been handed to the file by the time the path is returned.
    std::string write(const std::string& name, const std::string& text) const {
        const std::string p = *this / name;
        fs::create_directories(fs::path(p).parent_path());
        std::ofstream(p) << text;
        return p;
    }
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// An environment for the locale helpers: only the variables given are set.
std::map<std::string, std::string>* fakeEnv = nullptr;
// A plain function in the shape of getenv has nowhere to carry state, so it looks names up through
// fakeEnv, which must point to a map before any call. An unset name gives null and a variable set
// to "" gives an empty string, which lets the table below tell the two apart.
const char* fakeGetenv(const char* name) {
    const auto it = fakeEnv->find(name);
    return it == fakeEnv->end() ? nullptr : it->second.c_str();
}

TEST(LocaleFactsTest, CountryAndLanguageFollowTheCLibraryOrderOfVariables) {
    struct Case {
        std::map<std::string, std::string> env;
        std::string country, language;
    };
    // Country and language are settled separately. "fr" has no territory, so the country falls
    // back to US while the language stays "fr". With LANGUAGE "pt_BR:en" and LANG "nl_NL.UTF-8"
    // the language is pt-BR, yet the country still comes from LANG as NL. In ":en_GB" the empty
    // first entry is passed over.
    const Case cases[] = {
        {{{"LANG", "nl_NL.UTF-8"}}, "NL", "nl-NL"},
        {{{"LANG", "de_AT"}}, "AT", "de-AT"},
        {{{"LANG", "sr_RS@latin"}}, "RS", "sr-RS"},
        {{{"LANG", "C"}}, "US", "en-US"},
        {{{"LANG", "POSIX"}}, "US", "en-US"},
        {{{"LANG", "C.UTF-8"}}, "US", "en-US"},
        {{}, "US", "en-US"},
        {{{"LANG", "fr"}}, "US", "fr"},
        // LC_ALL wins over LC_MESSAGES, which wins over LANG; empty values do not count.
        {{{"LC_ALL", "fr_BE.UTF-8"}, {"LC_MESSAGES", "de_DE"}, {"LANG", "nl_NL"}}, "BE", "fr-BE"},
        {{{"LC_ALL", ""}, {"LC_MESSAGES", "de_DE"}, {"LANG", "nl_NL"}}, "DE", "de-DE"},
        // LANGUAGE names the preferred languages, but only outside the C locale.
        {{{"LANGUAGE", "pt_BR:en"}, {"LANG", "nl_NL.UTF-8"}}, "NL", "pt-BR"},
        {{{"LANGUAGE", ":en_GB"}, {"LANG", "nl_NL.UTF-8"}}, "NL", "en-GB"},
        {{{"LANGUAGE", "pt_BR"}, {"LANG", "C"}}, "US", "en-US"},
        // Names that are not locale names give the defaults rather than garbage.
        {{{"LANG", "../../x"}}, "US", "en-US"},
    };
    for (const auto& c : cases) {
        // fakeEnv points to a non-const map, hence the copy of the const case. The copy dies with
        // this pass of the loop, so the pointer is set back to null before that.
        auto env = c.env;
        fakeEnv = &env;
        std::string described;
        for (const auto& [k, v] : c.env) described += k + "=" + v + " ";
        EXPECT_EQ(locale_facts::country(fakeGetenv), c.country) << described;
        EXPECT_EQ(locale_facts::preferredLanguage(fakeGetenv), c.language) << described;
        fakeEnv = nullptr;
    }
}

TEST(LocaleFactsTest, StrftimeDateFormatsBecomeIcuPatterns) {
    // %Y becomes a single y and %y becomes yy. The "-" flag and %e drop the leading zero (d, M),
    // and the E modifier is ignored. A quote in the text is doubled because ICU uses it for
    // quoting. "%%%d" is read as a literal percent sign followed by the day, and a lone % at the
    // end stays as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"%d/%m/%y", "dd/MM/yy"},  // en_GB
        {"%m/%d/%Y", "MM/dd/y"},
        {"%m/%d/%y", "MM/dd/yy"},  // C, en_US
        {"%d-%m-%y", "dd-MM-yy"},  // nl_NL
        {"%d.%m.%Y", "dd.MM.y"},   // de_DE
        {"%Y-%m-%d", "y-MM-dd"},   // sv_SE
        {"%F", "y-MM-dd"},
        {"%D", "MM/dd/yy"},
        {"%e %b %Y", "d MMM y"},
        {"%A %-d %B", "EEEE d MMMM"},
        {"%Ey", "yy"},
        {"%Y年%m月%d日", "y年MM月dd日"},            // ja_JP: non-ASCII text stays as it is
        {"%d de %B de %Y", "dd 'de' MMMM 'de' y"},  // letters are quoted literals
        {"%d'%m", "dd''MM"},
        {"%%%d", "%dd"},
        {"", ""},
        {"%-m/%-d/%y", "M/d/yy"},
        {"%", "%"},
    };
    for (const auto& [format, pattern] : cases) {
        EXPECT_EQ(locale_facts::datePatternFromStrftime(format), pattern) << format;
    }
}

TEST(LocaleFactsTest, TimeFormatsTellTwelveFromTwentyFourHourClocks) {
    // %T and %R have no hour letter of their own but stand for 24-hour forms, as %r does for the
    // 12-hour one. "%OI" shows that a modifier before the letter must be skipped, and an empty
    // format counts as 24-hour.
    const std::pair<const char*, bool> cases[] = {
        {"%H:%M:%S", true},  {"%T", true},      {"%R", true},
        {"%k.%M", true},     {"%r", false},     {"%I:%M:%S %p", false},
        {"%l:%M %P", false}, {"%OI:%M", false}, {"", true},
    };
    for (const auto& [format, is24] : cases)
        EXPECT_EQ(locale_facts::timeFormatIs24Hour(format), is24) << format;
}

TEST(LocaleFactsTest, DefaultRouteIsTheOneWithTheLowestMetric) {
    const std::string header =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A default route has destination 00000000. That leaves wlan0 with metric 600 and enp3s0 with
    // metric 100, so enp3s0 wins although it is listed later. eth0 also has metric 100 but leads
    // to one network only, so it must not be chosen. The broken last line has to be passed over
    // without spoiling the result.
    const std::string routes = header +
                               "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
                               "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"
                               "enp3s0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
                               "broken line\n";
    EXPECT_EQ(locale_facts::defaultRouteInterface(routes), "enp3s0");
    // A table with only a network route has no default route, and the answer is an empty name
    // rather than the first interface found.
    EXPECT_EQ(locale_facts::defaultRouteInterface(
                  header + "eth0\t0000A8C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n"),
              "");
    EXPECT_EQ(locale_facts::defaultRouteInterface(""), "");
}

TEST(LinuxHostTest, OsVersionIsTheVersionIdOfOsRelease) {
    // VERSION_ID has to be matched as a whole key, since VERSION and PRETTY_NAME also contain the
    // 12. The value may be quoted or bare, and a file without the key gives an empty string.
    EXPECT_EQ(LinuxHost::versionIdFromOsRelease(
                  "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian "
                  "GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"),
              "12");
    EXPECT_EQ(LinuxHost::versionIdFromOsRelease("ID=ubuntu\nVERSION_ID=24.04\n"), "24.04");
    EXPECT_EQ(LinuxHost::versionIdFromOsRelease("ID=debian\nVERSION_CODENAME=trixie\n"), "");
}

TEST(LinuxHostTest, TimeZoneOffsetAndLocaleFactsComeFromTheEnvironment) {
    LinuxHost host;
    const char* oldTz = std::getenv("TZ");
    // The value is copied because setenv may invalidate the text getenv pointed to. Afterwards
    // oldTz serves only to tell an unset variable from an empty one, so that the right state is
    // restored.
    const std::string savedTz = oldTz ? oldTz : "";
    // POSIX zone strings need no zone database: five and a half hours east, three and a half west.
    setenv("TZ", "XST-5:30", 1);
    // POSIX zone strings count hours west of Greenwich as positive, the reverse of the offset
    // returned here: "XST-5:30" gives +19800 seconds and "YST3:30" gives -12600.
    EXPECT_EQ(host.timeZoneOffsetSeconds(), 5 * 3600 + 1800);
    setenv("TZ", "YST3:30", 1);
    EXPECT_EQ(host.timeZoneOffsetSeconds(), -(3 * 3600 + 1800));
    if (oldTz) {
        setenv("TZ", savedTz.c_str(), 1);
    } else {
        unsetenv("TZ");
    }

    const char* oldLcAll = std::getenv("LC_ALL");
    const std::string savedLcAll = oldLcAll ? oldLcAll : "";
    // LC_ALL outranks LANG and the other LC_ variables, so this one setting makes the four
    // expectations below independent of the machine's own locale.
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(host.shortDatePattern(), "MM/dd/yy");
    EXPECT_TRUE(host.uses24HourClock());
    EXPECT_EQ(host.localeCountry(), "US");
    EXPECT_EQ(host.preferredLanguage(), "en-US");
    if (oldLcAll) {
        setenv("LC_ALL", savedLcAll.c_str(), 1);
    } else {
        unsetenv("LC_ALL");
    }

    EXPECT_FALSE(host.hostName().empty());
    EXPECT_FALSE(host.userName().empty());
    EXPECT_FALSE(host.fullUserName().empty());  // the account name stands in for a missing one
    const auto addresses = host.addresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
    const auto mac = host.primaryMacAddress();
    // A machine may have no usable interface, so an empty result is accepted. Otherwise the
    // address is six raw bytes, not text with separators, which would be 17 characters long.
    EXPECT_TRUE(mac.empty() || mac.size() == 6u);
}

TEST(KeyFileUserDefaultsTest, ValuesSurviveANewInstanceWhateverTheKeyLooksLike) {
    ScratchDir dir;
    const std::string path =
        dir / "config/zorvane/user-defaults.ini";  // folders made on first write
    // Each key or value here could upset a key file: brackets look like a group header, "=" ends a
    // key, "#" starts a comment, blanks at the edges get trimmed, and a line break would split the
    // entry. All of them must come back unchanged.
    const std::map<std::string, std::string> values = {
        {"LastZVUser", "demo@zorvane.test"},
        {"crm_rect", "{{10, 20}, {1000, 600}}"},
        {"Home dashboard_zoom", "1"},
        {"[group]", "brackets"},
        {"a=b", "equals"},
        {"#not a comment", "hash"},
        {" edge blanks ", "  kept  "},
        {"100%", "line one\nline two"},
        {"Überblick", "ünïcode"},
    };
    {
        // This instance is gone before the file is read again, so what the second one returns can
        // only have come from disk.
        KeyFileUserDefaults defaults(path);
        EXPECT_EQ(defaults.get("LastZVUser"), std::nullopt);
        for (const auto& [k, v] : values) defaults.set(k, v);
        defaults.set("LastZVUser", "other@zorvane.test");  // a second write replaces the value
    }
    KeyFileUserDefaults reread(path);
    for (const auto& [k, v] : values) {
        // This key was overwritten after the loop that stored the map, so its value in the map is
        // out of date; it is checked on its own below.
        if (k == "LastZVUser")
            continue;
        EXPECT_EQ(reread.get(k), v) << k;
    }
    EXPECT_EQ(reread.get("LastZVUser"), "other@zorvane.test");
    // The file is replaced as a whole; no temporary files stay behind.
    std::size_t files = 0;
    // The folder was created by the first write and holds nothing else, so a count above one would
    // mean a leftover from replacing the file.
    for (const auto& e : fs::directory_iterator(fs::path(path).parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);
}

TEST(KeyFileUserDefaultsTest, AnUnreadableFileStartsEmptyAndIsReplacedOnTheNextWrite) {
    ScratchDir dir;
    const std::string path = dir.write("user-defaults.ini", "this is [not a key file\n\x01\x02");
    KeyFileUserDefaults defaults(path);
    // A file that can't be parsed counts as having no values; neither the constructor nor get
    // fails on it.
    EXPECT_EQ(defaults.get("LastZVUser"), std::nullopt);
    defaults.set("LastZVUser", "demo@zorvane.test");
    // The first instance is still alive here, so this passes only if set writes to disk at once
    // and not on destruction.
    EXPECT_EQ(KeyFileUserDefaults(path).get("LastZVUser"), "demo@zorvane.test");
}

TEST(SettingsLoaderTest, TheCommandLineFileWinsOverTheEnvironmentAndBadFilesAreNamed) {
    ScratchDir dir;
    const std::string cmdline =
        dir.write("cmdline.ini", "[zorvane]\nLegacyWebRoot=http://127.0.0.1:1111\n");
    const std::string fromEnv =
        dir.write("env.ini", "[zorvane]\nLegacyWebRoot=http://127.0.0.1:2222\n");
    const std::string malformed = dir.write("bad.ini", "[zorvane]\nLegacyWebRoot=http://x\njunk\n");
    const char* old = std::getenv("ZORVANE_SETTINGS");
    const std::string saved = old ? old : "";
    setenv("ZORVANE_SETTINGS", fromEnv.c_str(), 1);

    // The environment names a valid file at the same time, so port 1111 rather than 2222 shows
    // which source won.
    auto r = loadSettings(cmdline);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->legacyWebRoot, "http://127.0.0.1:1111");
    EXPECT_EQ(r.source, cmdline);
    // The file gives no local root, so the default must have been filled in.
    EXPECT_EQ(r.settings->localRoot, defaultLocalRoot());
    EXPECT_EQ(fs::path(defaultLocalRoot()).filename(), "Zorvane");

    r = loadSettings(std::nullopt);
    ASSERT_TRUE(r.settings) << r.error;
    EXPECT_EQ(r.settings->legacyWebRoot, "http://127.0.0.1:2222");

    // The environment still names a good file, but a bad file asked for explicitly is an error and
    // doesn't fall back to it.
    r = loadSettings(malformed);
    EXPECT_FALSE(r.settings);
    EXPECT_NE(r.error.find("bad.ini"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("line 3"), std::string::npos) << r.error;

    // A file asked for by name must exist, also through the environment.
    r = loadSettings(dir / "missing.ini");
    EXPECT_FALSE(r.settings);
    EXPECT_NE(r.error.find("missing.ini"), std::string::npos) << r.error;
    setenv("ZORVANE_SETTINGS", (dir / "missing.ini").c_str(), 1);
    EXPECT_FALSE(loadSettings(std::nullopt).settings);

    // The environment belongs to the whole test process, so the earlier state is put back for
    // tests that run later.
    if (old) {
        setenv("ZORVANE_SETTINGS", saved.c_str(), 1);
    } else {
        unsetenv("ZORVANE_SETTINGS");
    }
}

}  // namespace
}  // namespace zv
