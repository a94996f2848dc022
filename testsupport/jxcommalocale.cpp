#include "jxcommalocale.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "jxtest.h"

namespace jxtest {

namespace {

const char kInstalled[] = "de_DE.UTF-8";
const char kMade[] = "comma.UTF-8";
const char kCSource[] = "/usr/share/i18n/locales/C";

// The C locale's definition with its LC_NUMERIC section replaced by German numbers; empty when the
// definition cannot be read.
std::string commaSource()
{
    std::ifstream in(kCSource);
    std::string out, line;
    bool inNumeric = false;
    while (std::getline(in, line)) {
        if (line == "LC_NUMERIC") {
            inNumeric = true;
            out += "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n";
            continue;
        }
        if (inNumeric && line.rfind("END LC_NUMERIC", 0) != 0) continue;
        inNumeric = false;
        out += line + "\n";
    }
    return out.find("decimal_point \",\"") == std::string::npos ? std::string() : out;
}

// The folder holding the made locale, made on the first call of any process that needs it (in a
// folder of its own, then renamed into place, so that test programs running at once never see a
// half-written one); empty when it cannot be made, with the reason in why.
std::string madeLocaleFolder(std::string& why)
{
    const std::string folder = media("locales");
    const std::string made = folder + "/" + kMade;
    if (fileExists(made + "/LC_NUMERIC")) return folder;
    const std::string source = commaSource();
    if (source.empty()) {
        why = std::string("no locale with a decimal comma: ") + kInstalled +
              " is not installed and the C locale's definition " + kCSource +
              " (Debian package locales) cannot be read";
        return std::string();
    }
    mkdir(folder.c_str(), 0755);
    const std::string work = folder + "/.work-" + std::to_string(getpid());
    mkdir(work.c_str(), 0755);
    writeFile(work + "/source", source);
    const std::string command = "localedef -i " + shellQuote(work + "/source") + " -f UTF-8 " +
                                shellQuote(work + "/" + kMade) + " >/dev/null 2>&1";
    run(command);
    if (fileExists(work + "/" + kMade + "/LC_NUMERIC"))
        std::rename((work + "/" + kMade).c_str(), made.c_str());  // another process may have won
    run("rm -rf " + shellQuote(work));
    if (fileExists(made + "/LC_NUMERIC")) return folder;
    why = std::string("no locale with a decimal comma: ") + kInstalled +
          " is not installed and localedef could not make one from " + kCSource;
    return std::string();
}

}  // namespace

CommaLocale::CommaLocale()
{
    const char* current = std::setlocale(LC_ALL, nullptr);
    previous_ = current ? current : "C";
    if (std::setlocale(LC_ALL, kInstalled)) {
        ok_ = true;
    } else {
        const std::string folder = madeLocaleFolder(why_);
        if (folder.empty()) return;
        // The locale's files are read while it is set; the variable is not needed afterwards.
        const char* earlier = std::getenv("LOCPATH");
        const std::string saved = earlier ? earlier : "";
        setenv("LOCPATH", folder.c_str(), 1);
        ok_ = std::setlocale(LC_ALL, kMade) != nullptr;
        if (earlier) setenv("LOCPATH", saved.c_str(), 1);
        else unsetenv("LOCPATH");
        if (!ok_) {
            why_ = std::string("no locale with a decimal comma: the locale made in ") + folder +
                   " does not load";
            return;
        }
    }
    char text[8];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    if (std::strcmp(text, "1,5") != 0) {
        ok_ = false;
        why_ = std::string("the locale set writes 1.5 as ") + text;
        std::setlocale(LC_ALL, previous_.c_str());
    }
}

CommaLocale::~CommaLocale()
{
    if (ok_) std::setlocale(LC_ALL, previous_.c_str());
}

}  // namespace jxtest
