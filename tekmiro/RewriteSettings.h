#pragma once

#include <string>
#include <string_view>

namespace tekmiro {

/// The options of an update as the window's controls hold them at the moment Update is pressed.
/// Texts are UTF-8 as the controls give them; the block texts have CR LF between their lines.
struct RewriteSettings {
    bool startLineOn = true; ///< Check1(0) 更新開始行 ticked
    std::string startLine;   ///< Text3: number of the first line to keep

    bool titleOn = true; ///< Check1(1) TITLEタグ ticked
    std::string title;   ///< Text5: written between <TITLE> and </TITLE>

    bool bodyTagOn = true; ///< Check1(2) BODYタグ ticked
    std::string bodyTag;   ///< Text4: a whole line, written as typed

    bool insertion1On = true;   ///< Check1(3) 挿入行１ ticked
    std::string insertion1Line; ///< Text6: line number before which block 1 goes
    std::string block1;         ///< RichTextBox2

    bool insertion2On = true;   ///< Check1(4) 挿入行２ ticked
    std::string insertion2Line; ///< Text7: line number before which block 2 goes, or "*" for the end
    std::string block2;         ///< RichTextBox3

    /// What the window's controls hold when it opens.
    static RewriteSettings initial();
};

inline constexpr std::string_view kInitialTitle = "タイトル";
inline constexpr std::string_view kInitialBodyTag =
    R"(<BODY BGCOLOR="#400080" TEXT="#000000" LINK="#0000FF" VLINK="#FF2080" ALINK="#FF0000" LEFTMARGIN=0 TOPMARGIN=0>)";
inline constexpr std::string_view kInitialBlock1 = "<!-- fixed contents start -->";
inline constexpr std::string_view kInitialBlock2 = "<!-- fixed contents end -->";

} // namespace tekmiro
