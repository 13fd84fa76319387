#pragma once

// The language the window speaks. Its texts are written in Chinese, which
// stays the default; an English translation is built in.

#include <QLocale>
#include <QStringList>

class QObject;

namespace mirelo {

enum class UiLanguage { Chinese, English };

// English when the user's UI languages (most wanted first, as
// QLocale::uiLanguages() gives them) name English before any Chinese;
// Chinese otherwise, also when they name neither (the "C" locale among them).
UiLanguage chooseUiLanguage(const QStringList &uiLanguages);

// The locale of Qt's own translations (its dialogue buttons) for the chosen
// language: the user's own variant of it when the list names one, else
// zh_CN for Chinese and en_US for English.
QLocale qtTranslationLocale(UiLanguage language, const QStringList &uiLanguages);

// Installs the window's translation (English only: Chinese is the source
// text) and Qt's own for the language into the application. The translators
// are children of owner and leave the application with it. Returns false
// when the window's translation is missing or unreadable; Qt's own are taken
// where the system has them (without them Qt's buttons stay English).
bool installTranslators(QObject &owner, UiLanguage language, const QStringList &uiLanguages);

} // namespace mirelo
