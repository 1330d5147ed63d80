/*
 * Gives GoogleTest PrintTo overloads, which it finds by argument-dependent lookup, so that a
 * failed comparison shows a string in quotes, a list in braces and a ModalPresentation by name.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <ostream>

#include "forms/form.h"

// Readable failure messages for the Qt values the tests compare.
inline void PrintTo(const QString& text, std::ostream* out) {
  *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QStringList& texts, std::ostream* out) {
  *out << '{';
  for (qsizetype i = 0; i < texts.size(); ++i) {
    if (i > 0) *out << ", ";
    PrintTo(texts.at(i), out);
  }
  *out << '}';
}

namespace forms {

inline void PrintTo(ModalPresentation presentation, std::ostream* out) {
  *out << (presentation == ModalPresentation::Window ? "Window" : "WithoutWindow");
}

}  // namespace forms
