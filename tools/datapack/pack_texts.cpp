#include "tools/datapack/pack_texts.h"

#include "tests/support/ds_writer.h"

namespace bm::datapack {
namespace {

struct UiText {
    int32_t number;
    const char* german;
    const char* english;
    const char* french;
};

// The texts by number; a "%i" takes the number the race formats in (the
// broken gear).
constexpr UiText kTexts[] = {
    {5, "Spieloptionen", "Game options", "Options de jeu"},
    {15, "Willst du das Spiel wirklich beenden?", "Do you really want to quit?",
     "Voulez-vous vraiment quitter ?"},
    {16, "Ja", "Yes", "Oui"},
    {17, "Nein", "No", "Non"},
    {25, "Spieler", "Player", "Joueur"},
    {28, "OK", "OK", "OK"},
    {57, "Rennoptionen", "Race options", "Options de course"},
    {81, "Runden", "laps", "tours"},
    {94, "Weiterspielen", "Continue", "Continuer"},
    {95, "Neue Karriere", "New career", "Nouvelle carri\xE8re"},
    {122, "Karriere-Einstellungen", "Career settings", "R\xE9glages de carri\xE8re"},
    {125, "Zwischenzeit", "Checkpoint time", "Temps intermediaire"},
    {134, "An", "On", "Activ\xE9"},
    {135, "Aus", "Off", "D\xE9sactiv\xE9"},
    {181, "Sekunden", "seconds", "secondes"},
    {184, "Schaden", "damage", "degats"},
    {202, "Zeitbonus", "time bonus", "bonus de temps"},
    {203, "km/h", "km/h", "km/h"},
    {204, "mph", "mph", "mph"},
    {206, "Nitro aufgefuellt", "Nitro refilled", "Nitro recharge"},
    {390, "Optionen", "Options", "Options"},
    {408, "Gegner", "Opponents", "Adversaires"},
    {413, "Bildeinstellungen", "Picture settings", "R\xE9glages d'image"},
    {420, "Den letzten Spielstand laden", "Load the last savegame", "Charger la derni\xE8re sauvegarde"},
    {421, "Wer das Spiel gemacht hat", "Who made the game", "Qui a fait le jeu"},
    {422, "Eigene Musik zusammenstellen", "Put your own music together", "Composez votre musique"},
    {426, "Startzeit", "Start time", "Heure de d\xE9part"},
    {428, "Uhr", "o'clock", "heures"},
    {483, "Gib deinen Namen ein", "Enter your name", "Entrez votre nom"},
    {494, "Mitwirkende", "Credits",
     "Cr\xE9"
     "dits"},
    {496, "Der Spielstand konnte nicht gespeichert werden.", "The game could not be saved.",
     "La partie n'a pas pu \xEAtre sauvegard\xE9"
     "e."},
    {529, "Zeitgutschrift", "Time credit", "Temps credite"},
    {533, "Rennen beendet", "Race finished", "Course finie"},
    {534, "Ausgeschieden", "Out", "Elimine"},
    {536, "Reifen geplatzt!", "Tyre burst!", "Pneu creve !"},
    {537, "Motorschaden", "Engine failure", "Moteur en panne"},
    {538, "Rennen vorbei", "race over", "course terminee"},
    {539, "Ausgeschieden", "Knocked out", "Hors course"},
    {540, "ist ein Wrack", "is wrecked", "est une epave"},
    {541, "Zeit abgelaufen", "Time up", "Temps ecoule"},
    {550, "Schaden", "damage", "degats"},
    {551, "verursacht", "caused", "causes"},
    {553, "Ungeschickt!", "Clumsy!", "Maladroit !"},
    {554, "Sehr ungeschickt!", "Very clumsy!", "Tres maladroit !"},
    {555, "Voellig ungeschickt!", "Utterly clumsy!", "Completement maladroit !"},
    {562, "Ueberholt!", "Overtaken!", "Depasse !"},
    {563, "Zurueckgesetzt", "Set back", "Remis en place"},
    {564, "Geschummelt!", "Cheated!", "Triche !"},
    {565, "Stark geschummelt!", "Cheated badly!", "Grosse triche !"},
    {566, "Unfair!", "Unfair!", "Deloyal !"},
    {567, "Sehr unfair!", "Very unfair!", "Tres deloyal !"},
    {568, "Voellig unfair!", "Utterly unfair!", "Completement deloyal !"},
    {569, "Disqualifiziert", "Disqualified", "Disqualifie"},
    {571, "zerstoert", "destroyed", "detruit"},
    {573, "Jagt den Fuchs!", "Hunt the fox!", "Chassez le renard !"},
    {574, "Du bist der Fuchs!", "You are the fox!", "Vous etes le renard !"},
    {575, "Ziel nicht erreicht", "Goal missed", "Objectif manque"},
    {578, "Angehalten", "Stopped", "Arrete"},
    {579, "Explodiert", "Exploded", "Explose"},
    {582, "Anhalten", "Stop", "Arret"},
    {584, "Dranbleiben", "Stay close", "Restez proche"},
    {592, "Motorschaden beim Gegner!", "An opponent's engine failed!", "Le moteur d'un adversaire a lache !"},
    {603, "Treffer", "hits", "touches"},
    {604, "Kontakte", "contacts", "contacts"},
    {606, "Leicht", "Easy", "Facile"},
    {607, "Normal", "Normal", "Normal"},
    {608, "Schwer", "Hard", "Difficile"},
    {761, "Spiel wird gespeichert ...", "Saving the game ...", "Sauvegarde en cours ..."},
    {780, "Musik", "Music", "Musique"},
    {831,
     "Eine Karriere dieses Namens gibt es schon. \xDC"
     "berschreiben?",
     "A career of this name exists. Overwrite it?",
     "Une carri\xE8re de ce nom existe d\xE9j\xE0. L'\xE9"
     "craser ?"},
    {845, "Beenden", "Quit", "Quitter"},
    {847, "Sprache", "Language", "Langue"},
    {1048,
     "Deutsch, English oder Fran\xE7"
     "ais",
     "Deutsch, English or Fran\xE7"
     "ais",
     "Deutsch, English ou Fran\xE7"
     "ais"},
    {1041, "LOS!", "GO!", "PARTEZ !"},
    {1074, "Sek.", "s", "s"},
    {1163, "Tempolimit", "Speed limit", "Limite de vitesse"},
    {1164, "Rad montiert", "Wheel fitted", "Roue remontee"},
    {1173, "Gang %i kaputt!", "Gear %i broken!", "Vitesse %i cassee !"},
    {2667, "Wie stark die anderen Fahrer sind.", "How strong the other drivers are.",
     "La force des autres pilotes."},
    {2668, "Die Stunde, zu der dein Karrieretag beginnt.", "The hour at which your career's day begins.",
     "L'heure \xE0 laquelle commence votre journ\xE9"
     "e de carri\xE8re."},
};

}  // namespace

void AddUiTexts(test::DsWriter& ds) {
    for (const UiText& t : kTexts) {
        ds.Set(0, kPackLanguages[0], t.number, test::DsCell::Text(t.german));
        ds.Set(0, kPackLanguages[1], t.number, test::DsCell::Text(t.english));
        ds.Set(0, kPackLanguages[2], t.number, test::DsCell::Text(t.french));
    }
}

}  // namespace bm::datapack
