/*
 * Supplies the German, English and French texts of several settings pages and writes them into a
 * data set writer. The texts sit in one constant table, a row per text number. AddSettingsTexts
 * walks it once and stores each row as three text cells that share the number and differ in the
 * language. The writer belongs to the caller and is changed in place.
 */
#include "tools/datapack/pack_texts.h"

#include "tests/support/ds_writer.h"

namespace bm::datapack {
namespace {

// Rows are filled by position, so changing the order of these members would silently swap
// languages. The pointers refer to string literals, which live as long as the program.
struct SettingsText {
    // The key under which all three texts are stored. The rows are grouped by page, not sorted by
    // number, and no number occurs twice; a new row should keep it so.
    int32_t number;
    // Accented letters are single bytes written as hex escapes, such as E4 for a umlaut in
    // Latin-1, not UTF-8. A hex escape swallows every hex digit after it, so a literal is split
    // where the next letter is a to f: FC followed by "ck" would otherwise be read as FCC. Before
    // letters such as s or g no split is needed.
    const char* german;
    const char* english;
    // A row's three texts must carry the same marker, since the page has one value for whichever
    // language is shown: rows 490 and 493 have %s in all three, row 763 has %d.
    const char* french;
};

// The texts of the statistics, savegame, input device, controls and music
// pages. A "%s" or "%i" marks where the page puts its one value.
constexpr SettingsText kSettingsTexts[] = {
    // Statistics.
    {406, "Gefahrene Kilometer", "Kilometres driven", "Kilom\xE8tres parcourus"},
    {550, "Verursachter Schaden", "Damage caused", "D\xE9g\xE2ts caus\xE9s"},
    {2390, "Davon in Eins\xE4tzen", "Of it in missions", "Dont en mission"},
    {2391, "Davon auf freier Fahrt", "Of it on free rides", "Dont en balade"},
    {405, "Gestartete Eins\xE4tze", "Missions started",
     "Missions lanc\xE9"
     "es"},
    {444, "Gefahrene Rennen", "Races driven",
     "Courses disput\xE9"
     "es"},
    {446, "Erf\xFCllte Ziele", "Objectives met", "Objectifs atteints"},
    {447, "Erfolgsquote", "Success rate", "Taux de r\xE9ussite"},
    {2356, "Wertungspunkte", "Rating points", "Points de classement"},
    {2357, "Punkte", "points", "points"},
    {404, "Angefahrene Verkehrsautos", "Traffic cars hit",
     "Voitures heurt\xE9"
     "es"},
    {403, "Falsche F\xE4hrten", "False leads", "Fausses pistes"},
    // Savegames.
    {739, "Fortschritt:", "Progress:", "Progression :"},
    {493, "Spielstand \"%s\"", "Savegame \"%s\"", "Sauvegarde \"%s\""},
    {486, "Laden", "Load", "Charger"},
    {830, "Speichern unter ...", "Save as ...", "Enregistrer sous ..."},
    {492, "L\xF6schen", "Delete", "Supprimer"},
    {3, "Abbrechen", "Cancel", "Annuler"},
    {490, "Den Spielstand \"%s\" wirklich l\xF6schen?", "Really delete the savegame \"%s\"?",
     "Vraiment supprimer la sauvegarde \"%s\" ?"},
    {484, "Name des neuen Spielstands", "Name of the new savegame", "Nom de la nouvelle sauvegarde"},
    // Controls.
    {835, "Steuerungsart", "Control mode", "Mode de contr\xF4le"},
    {827, "Digital", "Digital", "Num\xE9rique"},
    {828, "Joystick", "Joystick", "Joystick"},
    {244, "Lenkrad", "Wheel", "Volant"},
    {367,
     "Auto-R\xFC"
     "ckw\xE4rtsgang",
     "Automatic reverse", "Marche arri\xE8re auto"},
    {843, "Force Feedback", "Force feedback", "Retour de force"},
    {853, "Totzone", "Dead zone", "Zone morte"},
    {855,
     "Dr\xFC"
     "cke eine Taste ...",
     "Press a key ...", "Appuyez sur une touche ..."},
    {856, "Die Taste geh\xF6rte zu:", "The control was taken from:", "La touche appartenait \xE0 :"},
    {839, "Links lenken", "Steer left", "Tourner \xE0 gauche"},
    {840, "Rechts lenken", "Steer right", "Tourner \xE0 droite"},
    {222, "Gas", "Accelerate", "Acc\xE9l\xE9rer"},
    {233, "Bremsen", "Brake", "Freiner"},
    {399, "Blick links", "Look left", "Regarder \xE0 gauche"},
    {400, "Blick rechts", "Look right", "Regarder \xE0 droite"},
    {401, "Blick hoch", "Look up", "Regarder en haut"},
    {402, "Blick runter", "Look down", "Regarder en bas"},
    {238, "Hochschalten", "Shift up", "Monter un rapport"},
    {239, "Runterschalten", "Shift down", "Descendre un rapport"},
    {235, "Kamera", "Camera", "Cam\xE9ra"},
    {236,
     "R\xFC"
     "ckblick",
     "Look back", "Regarder derri\xE8re"},
    {241,
     "Zur\xFC"
     "cksetzen",
     "Set back", "Replacer"},
    {242, "Hupe", "Horn", "Klaxon"},
    {1165, "Handbremse", "Handbrake", "Frein \xE0 main"},
    {1166, "Sirene", "Siren", "Sir\xE8ne"},
    {1167, "Aktion", "Action", "Action"},
    {1168, "Zeitlupe", "Slow motion", "Ralenti"},
    {1169,
     "Zur\xFC"
     "ckspulen",
     "Rewind", "Rembobiner"},
    {599, "Signal 1", "Signal 1", "Signal 1"},
    {600, "Signal 2", "Signal 2", "Signal 2"},
    {602, "Einstellung wechseln", "Change the setting", "Changer le r\xE9glage"},
    // Music.
    {1, "Brindle March", "Brindle March", "Brindle March"},
    {775, "Ordner durchsuchen", "Browse the folder", "Parcourir le dossier"},
    {776, "Ganzen Ordner hinzuf\xFCgen", "Add the whole folder", "Ajouter tout le dossier"},
    {777, "Playlist durchsuchen", "Browse the playlist", "Parcourir la liste"},
    {778, "Playlist leeren", "Clear the playlist", "Vider la liste"},
    {783,
     "Soundtrack zur\xFC"
     "ck",
     "Restore the soundtrack", "R\xE9tablir la bande-son"},
    {763, "%d Titel", "%d tracks", "%d titres"},
    {380, "Playlist", "Playlist", "Liste de lecture"},
    {781, "Eigene Musik", "My music", "Ma musique"},
};

}  // namespace

// Adds to whatever the writer already holds; nothing is cleared first and no result is returned.
void AddSettingsTexts(test::DsWriter& ds) {
    for (const SettingsText& t : kSettingsTexts) {
        // The index into kPackLanguages has to match the member: entry 0 goes with German, 1 with
        // English, 2 with French. Row 3 thus stores "Abbrechen", "Cancel" and "Annuler" under
        // number 3. Reordering that list without changing these lines would file texts under the
        // wrong language.
        ds.Set(0, kPackLanguages[0], t.number, test::DsCell::Text(t.german));
        ds.Set(0, kPackLanguages[1], t.number, test::DsCell::Text(t.english));
        ds.Set(0, kPackLanguages[2], t.number, test::DsCell::Text(t.french));
    }
}

}  // namespace bm::datapack
