// SPDX-License-Identifier: GPL-3.0-or-later
// The diagnostic's figures (SNR, PER) as text: the file's single-precision value written back as
// the shortest decimal that reads as the same value, and that text fitted to a result field by
// rounding, never by cutting digits off. Both front ends show figures through these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

// The characters a result field of the window shows.
inline constexpr std::size_t kFigureField = 5;

// The shortest text that reads back as `value` ("0.01", "31.2", "1E-4", "1.5E15"): a full stop
// whatever the locale, an exponent as "E" with its sign only when negative; "NAN", "INF", "-INF";
// 0 for both zeros.
std::string FigureText(float value);

// `full` (a FigureText) within `width` characters: as it is when it fits, else rounded to the
// most significant digits that fit, in fixed or scientific notation ("0.000123" -> "1E-4",
// "31.23456" -> "31.23", "123456" -> "1.2E5"). A value that is not zero never shows as zero; when
// not even one digit fits, the one-digit scientific text is returned longer than `width`.
std::string FitFigure(const std::string& full, std::size_t width = kFigureField);

// FitFigure(FigureText(value)).
std::string ShownFigure(float value);

// The number a FigureText (or any decimal text) says; nullopt for NAN, infinities and non-numbers.
std::optional<double> FigureNumber(const std::string& text);
