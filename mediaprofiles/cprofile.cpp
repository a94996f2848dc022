#include "cprofile.h"

#include "jxprofile.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace {

// Each identity value passes through a buffer of this many wide characters (255 and the end).
constexpr int kValueSize = 256;

// The folder of the running executable in the file-name encoding, so that an installation folder
// with non-ASCII characters still opens. Without an application object (tools, tests) the toolkit
// cannot tell it, so it comes from the executable's own link.
std::string executableFolder() {
    if (QCoreApplication::instance())
        return QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString();
    char path[4096];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || (size_t)n >= sizeof path) return std::string();
    std::string exe(path, (size_t)n);
    size_t slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash == 0 ? 1 : slash);
}

std::string narrow(const wchar_t* text) { return QString::fromWCharArray(text).toLatin1().toStdString(); }

std::string readValue(const wchar_t* key) {
    wchar_t value[kValueSize];
    return JxProfileGetW(key, value, kValueSize) > 0 ? narrow(value) : std::string();
}

}  // namespace

CProfile::CProfile() {
    std::string folder = executableFolder();
    JxProfilePath(folder.c_str());
    Load();
}

CProfile::CProfile(const char* folder) {
    if (folder) JxProfilePath(folder);
    Load();
}

CProfile::~CProfile() = default;

void CProfile::Load() {
    m_logo = readValue(L"logo");
    m_app = readValue(L"app");
    m_url = readValue(L"url");
    m_supportEmail = readValue(L"support_email");

    // The version file's section is the application name.
    QString app = QString::fromLatin1(m_app.c_str());
    if (!app.isEmpty() && app.size() < kValueSize) {
        wchar_t name[kValueSize], version[kValueSize];
        name[app.toWCharArray(name)] = L'\0';  // toWCharArray writes no terminator
        if (JxVerGetW(name, version, kValueSize) > 0) m_ver = narrow(version);
    }
    LoadMediaType2string();
}

void CProfile::LoadMediaType2string() {
    m_mediaTypes = {
        {0x1010, "avi"}, {0x1021, "mpeg1"}, {0x1022, "mpeg2"}, {0x1023, "m1v"}, {0x1024, "m2v"},
        {0x1025, "mpa"}, {0x1026, "vcd"},   {0x1027, "svcd"},  {0x1030, "wmv"}, {0x1040, "rm"},
        {0x1050, "3gp"}, {0x1060, "mp4"},   {0x2010, "mp3"},   {0x2020, "wav"}, {0x2030, "ac3"},
    };
}

std::string CProfile::GetMediaTypeStr(int code) const {
    auto it = m_mediaTypes.find(code);
    return it == m_mediaTypes.end() ? std::string() : it->second;
}

void CProfile::LoadLimitedMediaType(std::string names) {
    std::string text = ToLower(std::move(names));
    if (text.empty()) return;
    if (text.back() != '|') text += '|';
    for (size_t start = 0; start < text.size();) {
        size_t bar = text.find('|', start);
        std::string name = text.substr(start, bar - start);
        start = bar + 1;
        if (name == "all") break;
        for (const auto& entry : m_mediaTypes) {
            if (entry.second == name) {
                m_limited.push_back(entry.first);
                break;
            }
        }
    }
}

int CProfile::operator[](int index) const {
    return index < 1 || index > LimitMediaTypeCount() ? 0 : m_limited[(size_t)index - 1];
}

std::string CProfile::ToLower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return text;
}
