// The application's identity: company word, application name, home page, support address and
// version, read once from the signed application profile and the version file beside the
// executable. A value that is missing or whose signature does not verify is the empty text.
// Also a table of media-type names and a list of limited media types.
#pragma once

#include <map>
#include <string>
#include <vector>

class CProfile {
public:
    // Reads the identity from the folder of the running executable.
    CProfile();
    // Reads the identity from folder; a null folder keeps the profile folder set before.
    explicit CProfile(const char* folder);
    ~CProfile();

    std::string GetAppName() const { return m_app; }
    std::string GetLogo() const { return m_logo; }
    std::string GetURL() const { return m_url; }
    std::string GetSupportEmail() const { return m_supportEmail; }
    std::string GetVer() const { return m_ver; }

    // Fills the media-type name table (MediaTypeCode -> short name).
    void LoadMediaType2string();
    // The name of code; the empty text for a code outside the table.
    std::string GetMediaTypeStr(int code) const;

    // Appends the codes named in a "|"-separated text (any case) to the limited list; "all" ends
    // the text, unknown names are passed over. The list is not cleared first.
    void LoadLimitedMediaType(std::string names);
    int LimitMediaTypeCount() const { return (int)m_limited.size(); }
    bool ExistLimitedMediaType() const { return !m_limited.empty(); }
    // The code at position index of the limited list, counted from 1; 0 outside 1..count.
    int operator[](int index) const;

    // A copy with the ASCII capitals made small; other bytes unchanged.
    static std::string ToLower(std::string text);

private:
    void Load();

    std::string m_logo;
    std::string m_app;
    std::string m_url;
    std::string m_supportEmail;
    std::string m_ver;
    std::vector<int> m_limited;
    std::map<int, std::string> m_mediaTypes;
};
