/*
 * Builds the text of the language file in memory from one table that holds each key with its three
 * translations. SetupLanguageIni walks the table once per language, so each section gets the same
 * keys in the same order and only the column read differs. Nothing goes to disk here; the caller
 * gets the bytes as a string.
 */
#pragma once
// The texts of the options page: "SetUp_Loka.ini" with one section per
// language ("Deutsch", "English", "French") holding the row titles and value
// names, in Windows-1252. Header-only, so that tests and the data-pack tool
// share it.

#include <string>

namespace bm::test {

// The rows of the table fill these fields by position, so a change of their order must be made in
// each row too.
struct SetupText {
    const char* key;
    const char* german;
    const char* english;
    const char* french;
};

// A hex escape takes in all the hex digits that follow it, so a literal is split where the next
// letter is one: "\xDF" "e" gives the bytes DF 65, while an unsplit \xDFe would be one number too
// large for a char. \xF6s needs no split, as s is no hex digit.
inline constexpr SetupText kSetupTexts[] = {
    {"IDC_DISPLAYMODE1", "Anzeigemodus", "Display mode", "Mode d'affichage"},
    {"IDC_STATIC1", "Aufl\xF6sung", "Resolution", "R\xE9solution"},
    {"IDC_STATIC2",
     "Fenstergr\xF6\xDF"
     "e",
     "Window size", "Taille de la fen\xEAtre"},
    {"IDC_ANTIALIAS1", "Kantengl\xE4ttung", "Anti-aliasing", "Anticr\xE9nelage"},
    {"IDC_STATIC3", "Texturen", "Textures", "Textures"},
    {"IDC_STATIC6", "Sichtweite", "View distance", "Distance de vue"},
    {"IDC_STATIC5", "Spiegelungen", "Reflections", "Reflets"},
    {"IDC_STATIC7", "Gras", "Grass", "Herbe"},
    {"IDC_STATIC11", "Partikel", "Particles", "Particules"},
    {"IDC_STATIC10", "Schatten", "Shadows", "Ombres"},
    {"IDC_MOTIONBLUR1", "Bewegungsunsch\xE4rfe", "Motion blur", "Flou de mouvement"},
    {"DisplayModeFullscreen", "Vollbild", "Full screen",
     "Plein \xE9"
     "cran"},
    {"DisplayModeWinWide", "Fenster 16:9", "Window 16:9", "Fen\xEAtre 16:9"},
    {"DisplayModeWinNormal", "Fenster 4:3", "Window 4:3", "Fen\xEAtre 4:3"},
    {"Off", "Aus", "Off", "D\xE9sactiv\xE9"},
    {"On", "An", "On", "Activ\xE9"},
    {"TexResLow", "Niedrig", "Low", "Basse"},
    {"TexResHigh", "Hoch", "High", "Haute"},
    {"ViewDistVLow", "Sehr nah", "Very short", "Tr\xE8s courte"},
    {"ViewDistLow", "Nah", "Short", "Courte"},
    {"ViewDistMed", "Mittel", "Medium", "Moyenne"},
    {"ViewDistHigh", "Weit", "Far", "Longue"},
    {"EnvMap0", "Keine", "None", "Aucun"},
    {"EnvMap1", "Einfach", "Simple", "Simples"},
    {"EnvMap2", "Voll", "Full", "Complets"},
    {"GrassOff", "Kein Gras", "No grass", "Pas d'herbe"},
    {"GrassLow", "Wenig", "Low", "Faible"},
    {"GrassMed", "Mittel", "Medium", "Moyen"},
    {"GrassHigh", "Viel", "High", "\xC9lev\xE9"},
    {"GrassVeryHigh", "Sehr viel", "Very high", "Tr\xE8s \xE9lev\xE9"},
    {"ParticleLow", "Wenig", "Low", "Faible"},
    {"ParticleMed", "Mittel", "Medium", "Moyen"},
    {"ParticleHigh", "Viel", "High", "\xC9lev\xE9"},
    {"ParticleVeryHigh", "Sehr viel", "Very high", "Tr\xE8s \xE9lev\xE9"},
    {"ShadowDetailMed", "Mittel", "Medium", "Moyennes"},
    {"ShadowDetailHigh", "Hoch", "High", "Hautes"},
    {"ShadowDetailVeryHigh", "Sehr hoch", "Very high", "Tr\xE8s hautes"},
};

// The whole file, CR LF line ends.
inline std::string SetupLanguageIni() {
    std::string text;
    const char* const sections[3] = {"Deutsch", "English", "French"};
    for (int language = 0; language < 3; ++language) {
        text += std::string("[") + sections[language] + "]\r\n";
        for (const SetupText& t : kSetupTexts) {
            // The index must follow the order of sections: for TexResLow, 0 gives
            // TexResLow=Niedrig, 1 TexResLow=Low and 2 TexResLow=Basse.
            const char* value = language == 0 ? t.german : language == 1 ? t.english : t.french;
            text += std::string(t.key) + "=" + value + "\r\n";
        }
        // An empty line closes each section, the last one too.
        text += "\r\n";
    }
    return text;
}

}  // namespace bm::test
