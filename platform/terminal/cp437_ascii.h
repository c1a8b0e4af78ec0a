// CP437 for a sysop's terminal or log that knows no UTF-8 (cron's C locale,
// an old console): every character as the one ASCII character that looks most
// like it, so a line keeps its width and reads the same. Box lines become
// + - | =, shades and blocks #, the square bullet *, arrows > < ^ v, accented
// letters their base letter. No entry is "?" but the question marks themselves.
#pragma once
#include <cstdint>

inline constexpr char Cp437ToAscii[256] = {
    // 00-0F: blank, faces, suits, bullets, circles, male, female, notes, sun
    ' ', 'o', 'o', '*', '*', '*', '*', '*', '#', 'o', '#', 'o', '+', 'd', 'd', '*',
    // 10-1F: triangles, arrows, pilcrow, section, bar, right angle, up and down
    '>', '<', '|', '!', 'P', 'S', '-', '|', '^', 'v', '>', '<', 'L', '-', '^', 'v',
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/',
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', ';', '<', '=', '>', '?',
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', '[', '\\', ']', '^', '_',
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',
    // 70-7F: ... and the house
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', '{', '|', '}', '~', '^',
    // 80-9F: accented letters, ae, currency signs, florin
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c', 'e', 'e', 'e', 'i', 'i', 'i', 'A', 'A',
    'E', 'a', 'A', 'o', 'o', 'o', 'u', 'u', 'y', 'O', 'U', 'c', 'L', 'Y', 'P', 'f',
    // A0-AF: accented letters, ordinals, inverted marks, not signs, halves and quarters, guillemets
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o', '?', '-', '-', '/', '/', '!', '<', '>',
    // B0-CF: shades, then the box lines
    '#', '#', '#', '|', '+', '+', '+', '+', '+', '+', '|', '+', '+', '+', '+', '+',
    '+', '+', '+', '+', '-', '+', '+', '+', '+', '+', '+', '+', '+', '=', '+', '+',
    // D0-DF: box lines, then the blocks
    '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '+', '#', '#', '#', '#', '#',
    // E0-EF: Greek letters, infinity, intersection
    'a', 'B', 'G', 'p', 'E', 'o', 'u', 't', 'O', 'O', 'O', 'd', '8', 'o', 'e', 'n',
    // F0-FF: identical, plus-minus, at least, at most, integral halves, divide,
    // almost, degree, dots, root, superscripts, square bullet, no-break space
    '=', '+', '>', '<', '(', ')', '/', '~', 'o', '.', '.', 'v', 'n', '2', '*', ' ',
};
