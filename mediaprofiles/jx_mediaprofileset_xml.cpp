// Reading and writing encoding-profile XML files.
//
// The document, as save writes it:
//   <profileset>
//     <main> <key>value</key> ... </main>
//     <Parameter>
//       <video> <vcodec name=".." ...> <child attr=".."/> ... </vcodec> ... </video>
//       <audio>
//         <acodec codec=".." name="..">
//           <bits_per_sample value=".."> <sample_rate value=".."> <channel value="..">
//             <bitrate value="64,128"/>
//           </channel> ... </sample_rate> ... </bits_per_sample> ...
//         </acodec> ...
//       </audio>
//     </Parameter>
//     <profiles> <profile guid=".." ...> <video .../> <audio .../> </profile> ... </profiles>
//   </profileset>
//
// Reading is lenient: the root may have any name; sections are found by exact name; the element
// names acodec, bits_per_sample, sample_rate, channel, bitrate and profile match ignoring case;
// anything that does not fit is passed over. Inside "main", "video", "audio", "profiles", an
// "acodec" or a "bits_per_sample", the entries are read only when the container's first child
// node is an element (a leading comment or text makes it yield nothing); a "sample_rate" reads
// all its child elements, and a "channel" only its first one, which must be its "bitrate".

#include "jx_mediaprofileset.h"

#include "jx_profiletext.h"
#include "jxxmlfile.h"
#include "wstrfuncs.h"

#include <tinyxml.h>

#include <new>

namespace {

// ---------------------------------------------------------------------------------------------
// Reading

// Fills a scratch set from one document. Any text of the document that the current locale cannot
// convert marks the whole read as failed, so the caller keeps its set as it was.
class ProfileReader {
public:
    explicit ProfileReader(jx_mediaprofileset& set) : m_set(set) {}

    bool ok() const { return m_ok; }

    void parse_main_info(const TiXmlHandle& root);
    void parse_vcodec_param(const TiXmlHandle& root);
    void parse_acodec_param(const TiXmlHandle& root);
    void parse_jx_profiles(const TiXmlHandle& root);

private:
    bool parse_sample_fmt_param(const TiXmlElement& acodec, jx_capability_map& out);
    bool parse_ar_param(const TiXmlElement& bits, jx_samplerate_map& out);
    bool parse_ac_param(const TiXmlElement& rate, jx_channel_map& out);
    bool parse_ab_param(const TiXmlElement& channel, jx_bitrate_pair& out);

    std::wstring wide(const char* text);
    bool nameIs(const TiXmlElement& element, const wchar_t* name);
    std::wstring attribute(const TiXmlElement& element, const char* name);
    tkv_map attributes(const TiXmlElement& element);

    jx_mediaprofileset& m_set;
    bool m_ok = true;
};

// The first entry of a container: its first child node when that is an element, else nothing.
const TiXmlElement* firstEntry(const TiXmlNode* container)
{
    const TiXmlNode* first = container ? container->FirstChild() : nullptr;
    return first ? first->ToElement() : nullptr;
}

// The section of that name inside "Parameter", when "Parameter" is an element.
const TiXmlNode* parameterSection(const TiXmlHandle& root, const char* name)
{
    const TiXmlHandle parameter = root.FirstChild("Parameter");
    return parameter.ToElement() ? parameter.FirstChild(name).ToNode() : nullptr;
}

std::wstring ProfileReader::wide(const char* text)
{
    std::wstring out;
    if (!jx_profile_widen(text, out))
        m_ok = false;
    return out;
}

bool ProfileReader::nameIs(const TiXmlElement& element, const wchar_t* name)
{
    return wcsicmp(wide(element.Value()).c_str(), name) == 0;
}

std::wstring ProfileReader::attribute(const TiXmlElement& element, const char* name)
{
    return wide(element.Attribute(name));
}

tkv_map ProfileReader::attributes(const TiXmlElement& element)
{
    tkv_map map;
    for (const TiXmlAttribute* a = element.FirstAttribute(); a; a = a->Next())
        map.emplace(wide(a->Name()), wide(a->Value()));  // the first of a name counts
    return map;
}

void ProfileReader::parse_main_info(const TiXmlHandle& root)
{
    tkv_map& main = m_set.get_main();
    for (const TiXmlElement* e = firstEntry(root.FirstChild("main").ToNode()); e;
         e = e->NextSiblingElement()) {
        std::wstring key = wide(e->Value());
        std::wstring value = wide(e->GetText());
        main.emplace(std::move(key), std::move(value));  // the first of a name wins
    }
}

void ProfileReader::parse_vcodec_param(const TiXmlHandle& root)
{
    const TiXmlNode* video = parameterSection(root, "video");
    for (const TiXmlElement* e = firstEntry(video); e; e = e->NextSiblingElement()) {
        vcodec_param codec;
        codec.values = attributes(*e);
        for (const TiXmlElement* c = e->FirstChildElement(); c; c = c->NextSiblingElement())
            codec.children[wide(c->Value())] = attributes(*c);
        const auto name = codec.values.find(L"name");
        if (name != codec.values.end())
            m_set.get_vcodec_param()[name->second] = std::move(codec);
    }
}

void ProfileReader::parse_acodec_param(const TiXmlHandle& root)
{
    const TiXmlNode* audio = parameterSection(root, "audio");
    for (const TiXmlElement* e = firstEntry(audio); e; e = e->NextSiblingElement()) {
        if (!nameIs(*e, L"acodec"))
            continue;
        const std::wstring name = attribute(*e, "name");
        const std::wstring codecValue = attribute(*e, "codec");
        if (name.empty() || codecValue.empty())
            continue;
        acodec_param codec;
        if (!parse_sample_fmt_param(*e, codec.capabilities))
            continue;
        codec.values[L"name"] = name;
        codec.values[L"codec"] = codecValue;
        m_set.get_acodec_param()[name] = std::move(codec);
    }
}

bool ProfileReader::parse_sample_fmt_param(const TiXmlElement& acodec, jx_capability_map& out)
{
    for (const TiXmlElement* e = firstEntry(&acodec); e; e = e->NextSiblingElement()) {
        if (!nameIs(*e, L"bits_per_sample"))
            continue;
        const std::wstring value = attribute(*e, "value");
        jx_samplerate_map rates;
        if (!value.empty() && parse_ar_param(*e, rates))
            out[value] = std::move(rates);
    }
    return !out.empty();
}

bool ProfileReader::parse_ar_param(const TiXmlElement& bits, jx_samplerate_map& out)
{
    for (const TiXmlElement* e = firstEntry(&bits); e; e = e->NextSiblingElement()) {
        if (!nameIs(*e, L"sample_rate"))
            continue;
        const std::wstring value = attribute(*e, "value");
        jx_channel_map channels;
        if (!value.empty() && parse_ac_param(*e, channels))
            out[value] = std::move(channels);
    }
    return !out.empty();
}

bool ProfileReader::parse_ac_param(const TiXmlElement& rate, jx_channel_map& out)
{
    for (const TiXmlElement* e = rate.FirstChildElement(); e; e = e->NextSiblingElement()) {
        if (!nameIs(*e, L"channel"))
            continue;
        const std::wstring value = attribute(*e, "value");
        jx_bitrate_pair bitrates;
        if (!value.empty() && parse_ab_param(*e, bitrates))
            out[value] = std::move(bitrates);
    }
    return !out.empty();
}

bool ProfileReader::parse_ab_param(const TiXmlElement& channel, jx_bitrate_pair& out)
{
    const TiXmlElement* bitrate = channel.FirstChildElement();
    if (!bitrate || !nameIs(*bitrate, L"bitrate"))
        return false;
    std::wstring list = attribute(*bitrate, "value");
    if (list.empty())
        return false;
    out.first = wide(bitrate->Value());
    out.second = std::move(list);
    return true;
}

void ProfileReader::parse_jx_profiles(const TiXmlHandle& root)
{
    for (const TiXmlElement* e = firstEntry(root.FirstChild("profiles").ToNode()); e;
         e = e->NextSiblingElement()) {
        if (!nameIs(*e, L"profile"))
            continue;
        jx_mediaprofile profile;
        profile.values = attributes(*e);
        if (const TiXmlNode* video = e->FirstChild("video"); video && video->ToElement())
            profile.video = attributes(*video->ToElement());
        if (const TiXmlNode* audio = e->FirstChild("audio"); audio && audio->ToElement())
            profile.audio = attributes(*audio->ToElement());
        const auto guid = profile.values.find(L"guid");
        if (guid != profile.values.end())
            m_set.get_profiles()[guid->second] = std::move(profile);
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

// XML 1.0 name characters. A leading ':' is left out, since the XML reader refuses it.
bool isNameStartChar(wchar_t c)
{
    return (c >= L'A' && c <= L'Z') || c == L'_' || (c >= L'a' && c <= L'z')
        || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF)
        || (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF)
        || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF)
        || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(wchar_t c)
{
    return isNameStartChar(c) || c == L'-' || c == L'.' || c == L':' || (c >= L'0' && c <= L'9')
        || c == 0xB7 || (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool isXmlName(const std::wstring& name)
{
    if (name.empty() || !isNameStartChar(name[0]))
        return false;
    for (wchar_t c : name.substr(1)) {
        if (!isNameChar(c))
            return false;
    }
    return true;
}

// Builds a document from a set. A text that the current locale cannot represent, or a key that
// would become an element or attribute name and is not a valid XML name, marks the document as
// unfit to save: a file written from it could not be read back as it was meant.
class ProfileWriter {
public:
    bool ok() const { return m_ok; }

    void write_main_info(const jx_mediaprofileset& set, TiXmlElement& parent);
    void write_vcodec_param(const jx_mediaprofileset& set, TiXmlElement& parent);
    void write_acodec_param(const jx_mediaprofileset& set, TiXmlElement& parent);
    void write_jx_profiles(const jx_mediaprofileset& set, TiXmlElement& parent);

private:
    std::string narrow(const std::wstring& text);
    std::string name(const std::wstring& text);
    void SetElementAttr(TiXmlElement& element, const std::wstring& key, const std::wstring& value);
    void setAttributes(TiXmlElement& element, const tkv_map& values);
    static TiXmlElement& append(TiXmlElement& parent, const std::string& name);

    bool m_ok = true;
};

std::string ProfileWriter::narrow(const std::wstring& text)
{
    std::string out;
    if (!jx_profile_narrow(text, out))
        m_ok = false;
    return out;
}

std::string ProfileWriter::name(const std::wstring& text)
{
    if (!isXmlName(text)) {
        m_ok = false;
        return std::string();
    }
    return narrow(text);
}

void ProfileWriter::SetElementAttr(TiXmlElement& element, const std::wstring& key,
                                   const std::wstring& value)
{
    const std::string narrowKey = name(key);
    const std::string narrowValue = narrow(value);
    if (m_ok)
        element.SetAttribute(narrowKey, narrowValue);
}

void ProfileWriter::setAttributes(TiXmlElement& element, const tkv_map& values)
{
    for (const auto& entry : values)
        SetElementAttr(element, entry.first, entry.second);
}

TiXmlElement& ProfileWriter::append(TiXmlElement& parent, const std::string& name)
{
    // The parent owns the linked node.
    return *parent.LinkEndChild(new TiXmlElement(name))->ToElement();
}

void ProfileWriter::write_main_info(const jx_mediaprofileset& set, TiXmlElement& parent)
{
    for (const auto& entry : set.get_main()) {
        const std::string key = name(entry.first);
        const std::string value = narrow(entry.second);
        if (!m_ok)
            return;
        append(parent, key).LinkEndChild(new TiXmlText(value));
    }
}

void ProfileWriter::write_vcodec_param(const jx_mediaprofileset& set, TiXmlElement& parent)
{
    for (const auto& entry : set.get_vcodec_param()) {
        TiXmlElement& codec = append(parent, "vcodec");
        setAttributes(codec, entry.second.values);
        for (const auto& child : entry.second.children) {
            const std::string childName = name(child.first);
            if (!m_ok)
                return;
            setAttributes(append(codec, childName), child.second);
        }
    }
}

void ProfileWriter::write_acodec_param(const jx_mediaprofileset& set, TiXmlElement& parent)
{
    for (const auto& entry : set.get_acodec_param()) {
        TiXmlElement& codec = append(parent, "acodec");
        setAttributes(codec, entry.second.values);
        for (const auto& bits : entry.second.capabilities) {
            TiXmlElement& bitsElement = append(codec, "bits_per_sample");
            SetElementAttr(bitsElement, L"value", bits.first);
            for (const auto& rate : bits.second) {
                TiXmlElement& rateElement = append(bitsElement, "sample_rate");
                SetElementAttr(rateElement, L"value", rate.first);
                for (const auto& channel : rate.second) {
                    TiXmlElement& channelElement = append(rateElement, "channel");
                    SetElementAttr(channelElement, L"value", channel.first);
                    // Written as "bitrate" whatever case the file it came from used.
                    SetElementAttr(append(channelElement, "bitrate"), L"value", channel.second.second);
                }
            }
        }
    }
}

void ProfileWriter::write_jx_profiles(const jx_mediaprofileset& set, TiXmlElement& parent)
{
    for (const auto& entry : set.get_profiles()) {
        TiXmlElement& profile = append(parent, "profile");
        setAttributes(profile, entry.second.values);
        setAttributes(append(profile, "video"), entry.second.video);
        setAttributes(append(profile, "audio"), entry.second.audio);
    }
}

}  // namespace

bool jx_mediaprofileset::load(const wchar_t* path)
{
    if (!path || !*path)
        return false;
    m_filename = path;
    std::string narrowPath;
    if (!jx_profile_path(m_filename, narrowPath))
        return false;
    try {
        TiXmlDocument doc(narrowPath);
        if (!JxLoadXmlFile(doc, narrowPath, TIXML_ENCODING_UNKNOWN))
            return false;
        const TiXmlHandle root = TiXmlHandle(&doc).FirstChildElement();
        if (!root.ToElement())
            return false;

        jx_mediaprofileset read;
        ProfileReader reader(read);
        reader.parse_main_info(root);
        reader.parse_vcodec_param(root);
        reader.parse_acodec_param(root);
        reader.parse_jx_profiles(root);
        if (!reader.ok())
            return false;

        // Within one file the duplicate rules hold already; between files the first main value
        // stays and later table entries replace earlier ones.
        m_main.insert(read.m_main.begin(), read.m_main.end());
        for (auto& entry : read.m_acodecs)
            m_acodecs[entry.first] = std::move(entry.second);
        for (auto& entry : read.m_vcodecs)
            m_vcodecs[entry.first] = std::move(entry.second);
        for (auto& entry : read.m_profiles)
            m_profiles[entry.first] = std::move(entry.second);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool jx_mediaprofileset::save(const wchar_t* path) const
{
    if (!path || !*path)
        return false;
    std::string narrowPath;
    if (!jx_profile_path(path, narrowPath))
        return false;
    try {
        TiXmlDocument doc;
        doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
        TiXmlElement* root = doc.LinkEndChild(new TiXmlElement("profileset"))->ToElement();
        TiXmlElement* main = root->LinkEndChild(new TiXmlElement("main"))->ToElement();
        TiXmlElement* parameter = root->LinkEndChild(new TiXmlElement("Parameter"))->ToElement();
        TiXmlElement* video = parameter->LinkEndChild(new TiXmlElement("video"))->ToElement();
        TiXmlElement* audio = parameter->LinkEndChild(new TiXmlElement("audio"))->ToElement();
        TiXmlElement* profiles = root->LinkEndChild(new TiXmlElement("profiles"))->ToElement();

        ProfileWriter writer;
        writer.write_main_info(*this, *main);
        writer.write_vcodec_param(*this, *video);
        writer.write_acodec_param(*this, *audio);
        writer.write_jx_profiles(*this, *profiles);
        return writer.ok() && JxSaveXmlFile(doc, narrowPath);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
