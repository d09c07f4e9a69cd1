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
    {25, "Spieler", "Player", "Joueur"},
    {81, "Runden", "laps", "tours"},
    {125, "Zwischenzeit", "Checkpoint time", "Temps intermediaire"},
    {181, "Sekunden", "seconds", "secondes"},
    {184, "Schaden", "damage", "degats"},
    {202, "Zeitbonus", "time bonus", "bonus de temps"},
    {206, "Nitro aufgefuellt", "Nitro refilled", "Nitro recharge"},
    {529, "Zeitgutschrift", "Time credit", "Temps credite"},
    {534, "Ausgeschieden", "Out", "Elimine"},
    {536, "Reifen geplatzt!", "Tyre burst!", "Pneu creve !"},
    {537, "Motorschaden", "Engine failure", "Moteur en panne"},
    {538, "Rennen vorbei", "race over", "course terminee"},
    {540, "ist ein Wrack", "is wrecked", "est une epave"},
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
    {571, "zerstoert", "destroyed", "detruit"},
    {573, "Jagt den Fuchs!", "Hunt the fox!", "Chassez le renard !"},
    {574, "Du bist der Fuchs!", "You are the fox!", "Vous etes le renard !"},
    {575, "Ziel nicht erreicht", "Goal missed", "Objectif manque"},
    {582, "Anhalten", "Stop", "Arret"},
    {584, "Dranbleiben", "Stay close", "Restez proche"},
    {592, "Motorschaden beim Gegner!", "An opponent's engine failed!", "Le moteur d'un adversaire a lache !"},
    {603, "Treffer", "hits", "touches"},
    {604, "Kontakte", "contacts", "contacts"},
    {1074, "Sek.", "s", "s"},
    {1173, "Gang %i kaputt!", "Gear %i broken!", "Vitesse %i cassee !"},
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
