#pragma once
// TIniGT: typed settings by section and item over an INI file. Values that
// take several items (lists, fonts, window geometry) use the item name with
// a suffix; strings can be stored between quotes ("fence"). Every call goes
// to the file; the component keeps no copy.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ini_file.h"

enum TIniGTDefaultDir { ddApplication, ddWindows, ddNone };
enum TIniGTFence { fnDoubleQuote, fnParenthesis, fnVer11Mode, fnNone };

using TColor = std::uint32_t;
// Days since 1899-12-30, the fraction being the time of day.
using TDateTime = double;

// A stored hexadecimal or floating-point text that is not a number.
class TIniConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum TFontStyle : int { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

struct TFontInfo {
    std::string Name;
    int Size = 0;   // points
    int Style = 0;  // TFontStyle bits
    TColor Color = 0;
    friend bool operator==(const TFontInfo&, const TFontInfo&) = default;
};

struct TWinPos {
    int X = 0;  // left
    int Y = 0;  // top
};

struct TWinSize {
    int XSize = 0;  // width
    int YSize = 0;  // height
};

// A window's placement: flags, show state, maximised position and the
// rectangle of the normal (restored) window.
struct TWindowPlacement {
    int Flags = 0;
    int Show = 0;
    int MaxX = 0;
    int MaxY = 0;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    friend bool operator==(const TWindowPlacement&, const TWindowPlacement&) = default;
};

// "ROBOT.EXE" gives "Robot.ini": the extension becomes ".ini", the name
// lower case with its first letter upper case (ASCII letters only).
std::string DefaultIniFileName(const std::filesystem::path& programFile);

class TIniGT {
public:
    TIniGT();
    ~TIniGT();
    TIniGT(const TIniGT&) = delete;
    TIniGT& operator=(const TIniGT&) = delete;

    // Gives the settings file the program's own name when none was set.
    void Loaded();

    TIniGTDefaultDir DefaultDir() const { return FDefaultDir; }
    void SetDefaultDir(TIniGTDefaultDir value);
    const std::string& FileName() const { return FFileName; }
    void SetFileName(const std::string& value);
    TIniGTFence Fence() const { return FFence; }
    void SetFence(TIniGTFence value);
    // The file that the calls read and write.
    const std::filesystem::path& IniFileName() const { return FIni->FileName(); }
    // Why the file as it is now is not taken ("<file>: folder ... can be
    // written by other users"); empty when it is.
    std::string WhyRefused() const;
    // Why the last write that failed was refused ("<file>: could not be
    // replaced"); empty when none failed since the last call.
    std::string TakeWriteRefusal();

    bool ReadBool(std::string_view Section, std::string_view Item, bool Default) const;
    void WriteBool(std::string_view Section, std::string_view Item, bool Value);
    std::int32_t ReadInt(std::string_view Section, std::string_view Item, std::int32_t Default) const;
    void WriteInt(std::string_view Section, std::string_view Item, std::int32_t Value);
    std::string ReadStr(std::string_view Section, std::string_view Item, std::string_view Default) const;
    void WriteStr(std::string_view Section, std::string_view Item, std::string_view Value);
    // ReadHex, ReadColor, ReadFloat and ReadDateTime throw TIniConvertError
    // for a stored text that is not a number.
    std::int32_t ReadHex(std::string_view Section, std::string_view Item, std::int32_t Default) const;
    void WriteHex(std::string_view Section, std::string_view Item, std::int32_t Value);
    TColor ReadColor(std::string_view Section, std::string_view Item, TColor Default) const;
    void WriteColor(std::string_view Section, std::string_view Item, TColor Value);
    double ReadFloat(std::string_view Section, std::string_view Item, double Default) const;
    void WriteFloat(std::string_view Section, std::string_view Item, double Value);
    TDateTime ReadDateTime(std::string_view Section, std::string_view Item, TDateTime Default) const;
    void WriteDateTime(std::string_view Section, std::string_view Item, TDateTime Value);

    // The list's current entries are the defaults.
    void ReadList(std::string_view Section, std::string_view Item, std::vector<std::string>& List) const;
    void WriteList(std::string_view Section, std::string_view Item, const std::vector<std::string>& Value);
    void ReadFont(std::string_view Section, std::string_view Item, TFontInfo& Font) const;
    void WriteFont(std::string_view Section, std::string_view Item, const TFontInfo& Value);
    // The window's current values are the defaults; the result is put back.
    void ReadWinPos(std::string_view Section, std::string_view Item, TWinPos& Form) const;
    void WriteWinPos(std::string_view Section, std::string_view Item, const TWinPos& Value);
    void ReadWinSize(std::string_view Section, std::string_view Item, TWinSize& Form) const;
    void WriteWinSize(std::string_view Section, std::string_view Item, const TWinSize& Value);
    void ReadWin(std::string_view Section, std::string_view Item, TWindowPlacement& Form) const;
    void WriteWin(std::string_view Section, std::string_view Item, const TWindowPlacement& Value);

    void ReadSection(std::string_view Section, std::vector<std::string>& Strings) const;
    void ReadSectionValues(std::string_view Section, std::vector<std::string>& Strings) const;
    void EraseSection(std::string_view Section);
    // True when the item is there with a value that is not empty.
    bool Check(std::string_view Section, std::string_view Item) const;

    // Only the form designer looks at this; it is cleared by SetFence.
    bool Ver11Flg = true;

private:
    void OpenIni();
    std::string ReadRaw(std::string_view Section, std::string_view Item, std::string_view Default) const;
    void WriteRaw(std::string_view Section, std::string_view Item, std::string_view Value);

    std::unique_ptr<TIniFile> FIni;
    std::string FWriteRefusal;
    TIniGTDefaultDir FDefaultDir = ddApplication;
    std::string FFileName;
    TIniGTFence FFence = fnNone;
};
