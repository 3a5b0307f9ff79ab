#include "sys_log_core.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "local_time.h"
#include "new_file.h"
#include "owner_check.h"

namespace {

// Why no log file may be made in the folder: others who can write it can
// swap or read what is logged. Empty also for a folder that is not there,
// where making the file fails by itself.
std::string FolderRefusal(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_directory(folder, error) ? platform::FolderOthersCanChange(folder) : std::string();
}

}  // namespace

TSysLogCore::TSysLogCore(const TInitalLogData& dat, TLogBox* upper, TLogBox* lower, std::filesystem::path logFolder)
    : InitalLogData(dat), LogLine(dat.MaxLogLine), upper_(upper), lower_(lower), folder_(std::move(logFolder)) {}

TSysLogCore::~TSysLogCore() = default;

void TSysLogCore::DoAddLine(std::string_view buff) {
    if (upper_ == nullptr) return;
    line.Add(buff, [this](const std::string& text) { AddToBox(upper_, text, true); });
}

void TSysLogCore::uDoAddLine(std::string_view buff) {
    if (lower_ == nullptr) return;
    uline.Add(buff, [this](const std::string& text) { AddToBox(lower_, text, false); });
}

void TSysLogCore::uDoPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = FormatText(format, args);
    va_end(args);
    uDoAddLine(text);
}

void TSysLogCore::AddToBox(TLogBox* box, const std::string& text, bool toFile) {
    box->AddLine(text);
    if (toFile && Logging) {
        // Flushed per line so that a crash loses nothing already logged.
        if (std::fputs(text.c_str(), F.get()) < 0 || std::fputc('\n', F.get()) == EOF || std::fflush(F.get()) != 0) {
            const int error = errno;
            StopLogging();
            box->AddLine("LOG FILE WRITE FAILED [" + logFileName_.string() + "] " + std::strerror(error));
        }
    }
    if (box->LineCount() > LogLine) {
        box->Clear();
        box->AddLine(kClearedLine);
    }
}

void TSysLogCore::NotLogging(const char* step, const std::filesystem::path& name, int error) {
    DoPrintf("LOG FILE %s FAILED [%s] %s\n", step, name.string().c_str(), std::strerror(error));
    if (OnLoggingChanged) OnLoggingChanged(false);
}

void TSysLogCore::StopLogging() {
    F.reset();
    Logging = false;
    if (OnLoggingChanged) OnLoggingChanged(false);
}

std::filesystem::path TSysLogCore::NextLogFileName() const {
    for (long i = 0;; ++i) {
        auto name = folder_ / (InitalLogData.FormCaption + " " + std::to_string(i) + ".TXT");
        std::error_code error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) return name;
    }
}

void TSysLogCore::CreateLogFile(bool T) {
    if (T && !Logging) {
        if (const std::string reason = FolderRefusal(folder_); !reason.empty()) {
            DoPrintf("LOG FILE NOT CREATED: %s\n", reason.c_str());
            return;
        }
        const auto name = NextLogFileName();
        // "x": never overwrite a file that appeared since the name was chosen.
        // A file that cannot be had leaves logging off, visibly: the user
        // who asked for it sees why and the menu item unchecked.
        std::unique_ptr<std::FILE, TFileCloser> file(platform::CreateNewFile(name));
        if (!file) {
            NotLogging("CREATE", name, errno);
            return;
        }
        DoPrintf("CREATE LOG FILE [%s] %s %s\n", name.string().c_str(), LocalDate().c_str(), LocalTime().c_str());
        if (std::fputs("Just created log file with this text in it...\n\n", file.get()) < 0 ||
            std::fflush(file.get()) != 0) {
            NotLogging("WRITE", name, errno);
            return;
        }
        F = std::move(file);
        logFileName_ = name;
        Logging = true;
    } else if (!T && Logging) {
        F.reset();
        Logging = false;
    }
}

bool TSysLogCore::SaveToFile() {
    const auto name = NextLogFileName();
    DoPrintf("Log was saved [%s] %s %s\n", name.string().c_str(), LocalDate().c_str(), LocalTime().c_str());
    const std::string refusal = FolderRefusal(folder_);
    std::unique_ptr<std::FILE, TFileCloser> file(refusal.empty() ? platform::CreateNewFile(name) : nullptr);
    bool written = file != nullptr;
    if (written) {
        for (const auto& text : upper_->Lines()) {
            if (std::fputs(text.c_str(), file.get()) < 0 || std::fputc('\n', file.get()) == EOF) {
                written = false;
                break;
            }
        }
        written = std::fflush(file.get()) == 0 && written;
    }
    if (!written) {
        const int error = errno;
        DoPrintf("Log could not be saved [%s] %s\n", name.string().c_str(),
                 refusal.empty() ? std::strerror(error) : refusal.c_str());
    }
    return written;
}

namespace {

std::string FormatNow(const char* format) {
    const std::time_t now = std::time(nullptr);
    const std::tm local = platform::LocalCalendarTime(now);
    char text[128];
    const std::size_t length = std::strftime(text, sizeof text, format, &local);
    return std::string(text, length);
}

}  // namespace

std::string LocalDate() { return FormatNow("%x"); }
std::string LocalTime() { return FormatNow("%X"); }
