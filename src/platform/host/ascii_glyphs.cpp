#include "platform/host/ascii_glyphs.h"

namespace platform::cp437 {

namespace {

// 00h-1Fh, 7Fh and 80h-FFh as ASCII: shapes and letters that read like the glyph.
constexpr char kLowStandIns[33] = " oo****o#o#oodd*><|!PS-|^v><L-^v";
constexpr char kHighStandIns[129] =
    "CueaaaaceeeiiiAA"   // 80h
    "EaAooouuyOUcLYPf"   // 90h
    "aiounNao?--?\?!<>"  // A0h
    "###|++++++|+++++"   // B0h
    "++++-++++++++-++"   // C0h
    "+++++++++++#####"   // D0h
    "aBGpSsutFOOd8fen"   // E0h
    "=+><()/~o..vn2# ";  // F0h

// The VT100 special graphics: j k l m corners, n crossing, q horizontal, t u v w tees,
// x vertical, a checker board, 0 solid block, ` diamond, ~ bullet, f degree, g plus/minus,
// y z less/greater or equal, { pi, } pound, + , - . arrows.
constexpr char kHighLines[128] = {
    // 80h-8Fh
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // 90h-9Fh: 9Ch pound
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    '}',
    0,
    0,
    0,
    // A0h-AFh
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // B0h-BFh: shades, then vertical line, right tees, top-right corners, double vertical
    'a',
    'a',
    'a',
    'x',
    'u',
    'u',
    'u',
    'k',
    'k',
    'u',
    'x',
    'k',
    'j',
    'j',
    'j',
    'k',
    // C0h-CFh
    'm',
    'v',
    'w',
    't',
    'q',
    'n',
    't',
    't',
    'm',
    'l',
    'v',
    'w',
    't',
    'q',
    'n',
    'v',
    // D0h-DFh: DBh the full block
    'v',
    'w',
    'w',
    'm',
    'm',
    'l',
    'l',
    'n',
    'n',
    'j',
    'l',
    '0',
    0,
    0,
    0,
    0,
    // E0h-EFh: E3h pi
    0,
    0,
    0,
    '{',
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    // F0h-FFh: plus/minus, greater, less, degree, bullets
    0,
    'g',
    'z',
    'y',
    0,
    0,
    0,
    0,
    'f',
    '~',
    '~',
    0,
    0,
    0,
    0,
    0,
};

}  // namespace

char LineDrawingOf(uint8_t ch) {
  if (ch >= 0x80) return kHighLines[ch - 0x80];
  switch (ch) {
    case 0x04:
      return '`';  // diamond
    case 0x07:
      return '~';  // bullet
    case 0x18:
    case 0x1E:
      return '-';  // up
    case 0x19:
    case 0x1F:
      return '.';  // down
    case 0x1A:
    case 0x10:
      return '+';  // right
    case 0x1B:
    case 0x11:
      return ',';  // left
    default:
      return 0;
  }
}

char AsciiStandIn(uint8_t ch) {
  if (ch < 0x20) return kLowStandIns[ch];
  if (ch < 0x7F) return static_cast<char>(ch);
  if (ch == 0x7F) return '^';  // the house
  return kHighStandIns[ch - 0x80];
}

}  // namespace platform::cp437
