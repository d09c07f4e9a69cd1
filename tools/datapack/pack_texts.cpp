/*
 * Fills the text database with the interface's words in three languages and with the hints for the
 * loading screen. Both come from constant tables in this file, and one function writes them cell
 * by cell into the writer its caller hands in. The words go to table 0, where the language picks
 * the row and the text's number the entry. The hints go to a table of their own, which holds
 * bracketed references to those numbers instead of words, so a new hint also needs its text in
 * table 0, and a new text needs its three translations at once.
 */
#include "tools/datapack/pack_texts.h"

#include <iterator>

#include "tests/support/ds_writer.h"

namespace bm::datapack {
namespace {

// One text in the three languages. The entries below fill it by position, and the three strings
// have the same type, so two translations in the wrong order still compile and simply show up in
// the wrong language. The order here has to match the one in which AddUiTexts pairs the members
// with kPackLanguages: German with row 2, English with row 3, French with row 4.
struct UiText {
    // The text's place in table 0 and its only identity; the order of the list has no meaning,
    // which is why 12 can stand after 57. Each number must occur once, since a second entry with
    // it would address the same three cells. The same word may well occur under several numbers:
    // "Gegner" is 408, 26 and 1184, with "Opponents" in English for the first two and "Opponent"
    // for the third. Changing one of them leaves the others as they are.
    int32_t number;
    // Letters outside ASCII are written as single bytes by their Latin-1 codes, such as \xE4 for
    // the a with two dots in "w\xE4hlen" and \xDF for the sharp s in "Stra\xDF" "e". One byte is
    // one letter here, so a letter typed directly into a source file saved as UTF-8 would put two
    // bytes into the database instead of one.
    const char* german;
    // A hex escape takes in every hex digit that follows it, so a string has to be cut where the
    // next letter is one of a to f. "Cr\xE9" "dits" is the French example: without the cut the
    // escape would read \xE9d, which does not fit into a char. The compiler joins the two parts
    // after it has read the escapes, so the text stays in one piece. Before other letters no cut
    // is needed, as in "Acc\xE9l\xE9ration", where l and r follow.
    const char* english;
    // A text with a placeholder needs the same one in each language, because the code that formats
    // the number in does not know which translation it got. Text 1173 is the case in this list:
    // its German, English and French strings each hold exactly one "%i". The strings are stored
    // here as they stand, with the placeholder still in them.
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
    // The track and car pages of the free race.
    {12, "Strecke w\xE4hlen", "Choose a track", "Choisissez un circuit"},
    {13, "Fahrzeug w\xE4hlen", "Choose a car", "Choisissez une voiture"},
    {168, "Beschleunigung", "Acceleration", "Acc\xE9l\xE9ration"},
    {169, "Fahrverhalten", "Handling", "Tenue de route"},
    {170, "Spitzengeschwindigkeit", "Top speed", "Vitesse de pointe"},
    {455, "km", "km", "km"},
    {513, "L\xE4nge", "Length", "Longueur"},
    {1185, "Klasse", "Class", "Cat\xE9gorie"},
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
    {583, "Zeit abgelaufen", "Time is up", "Temps ecoule"},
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
    // The career menu.
    {4, "Karriere", "Career", "Carri\xE8re"},
    {9, "Karriere fortsetzen", "Continue the career", "Continuer la carri\xE8re"},
    {425,
     "Weiter mit dem n\xE4"
     "chsten Auftrag",
     "On with the next case", "Passer \xE0 l'affaire suivante"},
    {430, "Ein freies Rennen auf der Demo-Strecke", "A free race on the Demo track",
     "Une course libre sur le circuit D\xE9mo"},
    {457, "Klasse und Wagen", "Class and car", "Cat\xE9gorie et voiture"},
    // The class-and-car page of the race for several players: a panel
    // without a controller, the join prompt and a ready player.
    {956, "Kein Eingabeger\xE4t", "No controller", "Aucune manette"},
    {957, "Best\xE4tigen zum Mitspielen", "Confirm to join", "Confirmez pour jouer"},
    {385, "Bereit", "Ready", "Pr\xEAt"},
    {133, "Statistik", "Statistics", "Statistiques"},
    {431, "Was du bisher erreicht hast", "What you have achieved so far", "Ce que vous avez accompli"},
    {433, "Fahren, Anzeige und Lautst\xE4rke", "Driving, display and volume",
     "Conduite, affichage et volume"},
    {137, "Eingabeger\xE4te", "Input devices", "P\xE9riph\xE9riques"},
    {436, "Tastatur, Lenkrad und Gamepad", "Keyboard, wheel and gamepad", "Clavier, volant et manette"},
    {460, "Spielst\xE4nde", "Savegames", "Sauvegardes"},
    {434, "Laden und speichern", "Load and save", "Charger et sauvegarder"},
    {370, "Hauptmen\xFC", "Main menu", "Menu principal"},
    // The pause menu and its questions.
    {22, "Pause", "Pause", "Pause"},
    {396, "Kartenansicht", "Map view", "Vue de la carte"},
    {262, "Karrierezentrale", "Career hub", "Centre de carri\xE8re"},
    {21, "Rennen verlassen", "Quit the race", "Quitter la course"},
    {20, "Neu starten", "Restart", "Recommencer"},
    {1174, "Willst du das Rennen wirklich verlassen?", "Do you really want to quit the race?",
     "Voulez-vous vraiment quitter la course ?"},
    {1175, "Willst du das Rennen wirklich neu starten?", "Do you really want to restart the race?",
     "Voulez-vous vraiment recommencer la course ?"},
    // Loading, a failed load, a lost controller, the game's goal.
    {60, "Rennen wird geladen", "Loading the race", "Chargement de la course"},
    {519, "Das Rennen konnte nicht geladen werden.", "The race could not be loaded.",
     "La course n'a pas pu \xEAtre charg\xE9"
     "e."},
    {79,
     "Der Controller wurde getrennt. Schlie\xDF"
     "e ihn wieder an und best\xE4tige.",
     "The controller was disconnected. Connect it again and confirm.",
     "La manette a \xE9t\xE9 d\xE9"
     "connect\xE9"
     "e. Rebranchez-la et confirmez."},
    {799,
     "Kl\xE4re die F\xE4lle der Stadt auf und werde zur Legende der Stra\xDF"
     "e.",
     "Solve the town's cases and become a legend of the road.",
     "R\xE9solvez les affaires de la ville et devenez une l\xE9gende de la route."},
    {1033, "Weiter", "Continue", "Continuer"},
    // The race options.
    {1060, "Nitro", "Nitro", "Nitro"},
    {784, "Schaden", "Damage", "D\xE9g\xE2ts"},
    {1057, "Verkehr", "Traffic", "Circulation"},
    {1058, "Wenig", "Light", "Faible"},
    {362, "Mittel", "Medium", "Moyenne"},
    {1059, "Viel", "Heavy", "Dense"},
    {393, "Streckenvariante", "Track variant", "Variante du circuit"},
    {395, "Normal", "Normal", "Normal"},
    {394,
     "R\xFC"
     "ckw\xE4rts",
     "Reverse", "Invers\xE9"},
    {392, "Runden", "Laps", "Tours"},
    {26, "Gegner", "Opponents", "Adversaires"},
    {470, "Wagen der Gegner", "Opponents' cars", "Voitures adverses"},
    {471, "Wie deiner", "Like yours", "Comme la v\xF4tre"},
    {472, "Andere", "Others", "Autres"},
    {214, "St\xE4rke der Gegner", "Opponent strength", "Force des adversaires"},
    {502, "Tageszeit", "Time of day", "Moment"},
    {503, "Tag", "Day", "Jour"},
    {504, "Nacht", "Night", "Nuit"},
    {2657, "Nitro f\xFCr jeden Wagen", "Nitro for every car", "Nitro pour chaque voiture"},
    {2658, "Wagen nehmen Schaden", "Cars take damage", "Les voitures subissent des d\xE9g\xE2ts"},
    {2659, "Wie viel Verkehr auf der Strecke f\xE4hrt", "How much traffic drives on the track",
     "La circulation sur le circuit"},
    {2660,
     "Die Strecke in ihrer Richtung oder r\xFC"
     "ckw\xE4rts",
     "The track its own way round or in reverse", "Le circuit dans son sens ou invers\xE9"},
    {2661, "Wie viele Runden das Rennen hat", "How many laps the race has",
     "Le nombre de tours de la course"},
    {2662, "Wie viele Gegner mitfahren", "How many opponents take part", "Le nombre d'adversaires"},
    {2663, "Die Gegner im gleichen oder in anderen Wagen", "The opponents in the same car or in others",
     "Les adversaires dans la m\xEAme voiture ou dans d'autres"},
    {2664, "Wie stark die Gegner fahren", "How strong the opponents drive", "La force des adversaires"},
    {2666, "Rennen bei Tag oder bei Nacht", "Race by day or by night", "Course de jour ou de nuit"},
    // The game options.
    {359, "Getriebe", "Gearbox", "Bo\xEEte de vitesses"},
    {360, "Automatik", "Automatic", "Automatique"},
    {361, "Handschaltung", "Manual", "Manuelle"},
    {224, "Allradantrieb", "All-wheel drive", "Quatre roues motrices"},
    {227, "Kamera", "Camera", "Cam\xE9ra"},
    {230,
     "Sto\xDF"
     "stange",
     "Bumper", "Pare-chocs"},
    {228, "Nah", "Near chase", "Poursuite proche"},
    {461, "Fern", "Far chase", "Poursuite lointaine"},
    {229, "Cockpit", "Cockpit", "Cockpit"},
    {963, "Motorhaube", "Hood", "Capot"},
    {397, "Blick umkehren", "Invert look", "Inverser le regard"},
    {398,
     "R\xFC"
     "ckw\xE4rtskamera",
     "Reversing camera", "Cam\xE9ra de recul"},
    {746, "Fahrlinie", "Driving line", "Trajectoire"},
    {768, "Wiederholungen", "Action replays", "Ralentis"},
    {379, "Minikarte", "Minimap", "Mini-carte"},
    {469, "Ideallinie", "Ideal line",
     "Ligne id\xE9"
     "ale"},
    {171, "Geschwindigkeit in", "Speed in", "Vitesse en"},
    {220,
     "R\xFC"
     "ckspiegel",
     "Mirror", "R\xE9troviseur"},
    {765, "Anzeigen im Rennen", "Race display", "Affichage en course"},
    {1050, "Dialogtexte", "Dialog texts", "Textes des dialogues"},
    {372, "Effekte", "Effects", "Effets"},
    {373, "Motoren", "Engines", "Moteurs"},
    {374, "Sprecher", "Speech", "Voix"},
    {720, "Musik", "Music", "Musique"},
    {2641,
     "Alle vier R\xE4"
     "der treiben an",
     "All four wheels drive", "Les quatre roues motrices"},
    {2642, "Die Kamera zu Beginn des Rennens", "The camera at the start of a race",
     "La cam\xE9ra au d\xE9part"},
    {2643, "Die Maus schaut andersherum", "The mouse looks the other way round",
     "La souris regarde \xE0 l'envers"},
    {2644,
     "Beim R\xFC"
     "ckw\xE4rtsfahren nach hinten schauen",
     "Look back while reversing", "Regarder en arri\xE8re en marche arri\xE8re"},
    {2645,
     "Die Linie auf der Stra\xDF"
     "e zeigen",
     "Show the line on the road", "Montrer la ligne sur la route"},
    {2647, "Spektakul\xE4re Szenen wiederholen", "Replay spectacular moments", "Rejouer les moments forts"},
    {2648, "Die kleine Karte im Rennen", "The small map in the race", "La petite carte en course"},
    {2665, "Die beste Linie zeigen", "Show the best line", "Montrer la meilleure ligne"},
    {2649, "Kilometer oder Meilen pro Stunde", "Kilometres or miles an hour",
     "Kilom\xE8tres ou miles par heure"},
    {2650,
     "Den R\xFC"
     "ckspiegel zeigen",
     "Show the rear-view mirror", "Montrer le r\xE9troviseur"},
    {2651, "Meldungen und Anzeigen im Rennen", "Messages and displays in the race",
     "Messages et affichages en course"},
    {2652,
     "Die Texte der Gespr\xE4"
     "che zeigen",
     "Show the dialog texts", "Montrer les textes des dialogues"},
    {2653, "Lautst\xE4rke der Effekte", "Volume of the effects", "Volume des effets"},
    {2654, "Lautst\xE4rke der Motoren", "Volume of the engines", "Volume des moteurs"},
    {2655, "Lautst\xE4rke der Sprecher", "Volume of the speech", "Volume des voix"},
    {2656, "Lautst\xE4rke der Musik", "Volume of the music", "Volume de la musique"},
    // The picture settings.
    {1035, "Helligkeit", "Brightness", "Luminosit\xE9"},
    {1036, "Kontrast", "Contrast", "Contraste"},
    {1037, "Farbe", "Colour", "Couleur"},
    {1038, "Gamma", "Gamma", "Gamma"},
    // The loading hints (table 79 refers to them).
    {2701, "Nitro gibt dir f\xFCr kurze Zeit mehr Kraft: linke Umschalttaste.",
     "Nitro gives you more power for a short while: left Shift.",
     "Le nitro donne plus de puissance un court instant : Maj gauche."},
    {2702,
     "Mit R setzt du den Wagen zur\xFC"
     "ck auf die Stra\xDF"
     "e.",
     "R puts the car back on the road.", "R remet la voiture sur la route."},
    {2703, "C wechselt die Kamera, B schaut nach hinten.", "C changes the camera, B looks back.",
     "C change de cam\xE9ra, B regarde en arri\xE8re."},
    {2704,
     "Mit I spulst du die letzten zehn Sekunden zur\xFC"
     "ck.",
     "I rewinds the last ten seconds.", "I rembobine les dix derni\xE8res secondes."},
    {2705, "Bremse vor der Kurve, nicht in ihr.", "Brake before the bend, not in it.",
     "Freinez avant le virage, pas dedans."},
    {2706, "In den Rennoptionen w\xE4hlst du Runden, Gegner und Tageszeit.",
     "The race options choose the laps, the opponents and the time of day.",
     "Les options de course choisissent les tours, les adversaires et l'heure."},
    {2707, "Nachts fahren alle Wagen mit Licht.", "At night every car drives with its lights on.",
     "La nuit, toutes les voitures roulent phares allum\xE9s."},
    {2708, "Escape h\xE4lt das Rennen an.", "Escape pauses the race.",
     "\xC9"
     "chap met la course en pause."},
    {2667, "Wie stark die anderen Fahrer sind.", "How strong the other drivers are.",
     "La force des autres pilotes."},
    {2668, "Die Stunde, zu der dein Karrieretag beginnt.", "The hour at which your career's day begins.",
     "L'heure \xE0 laquelle commence votre journ\xE9"
     "e de carri\xE8re."},
    // The minimap's info display and the map view's legends.
    {542, "Runde", "Lap", "Tour"},
    {543, "Strecke", "Distance", "Parcours"},
    {407, "Ziel setzen", "Set target", "Choisir la cible"},
    {743, "Werkstatt", "Repair point", "Garage"},
    {977, "Legende", "Legend", "L\xE9gende"},
    {978, "Karte verschieben", "Pan view", "D\xE9placer la vue"},
    {979, "Herauszoomen", "Zoom out", "Zoom arri\xE8re"},
    {980, "Hineinzoomen", "Zoom in", "Zoom avant"},
    {981, "Auto zeigen", "Centre car", "Centrer la voiture"},
    {982, "Infos an/aus", "Toggle infos", "Afficher les infos"},
    {983, "Wegpunkt (fahren)", "Waypoint (drive)", "Point de passage"},
    {984, "Wegpunkt (halten)", "Waypoint (stop)", "Point d'arr\xEAt"},
    {1184, "Gegner", "Opponent", "Adversaire"},
    {1186, "Polizei", "Police car", "Police"},
    {2393, "Navigationsziel", "Navigation target", "Destination"},
    {2394, "Missionsort", "Mission location", "Lieu de mission"},
    {2395, "Wechselpunkt", "Change point", "Point de changement"},
};

// The loading hints: the text (a UI text reference) and the category
// (1 the career's races, 2 free races, 3 the races for several players).
struct LoadingHint {
    // A text number in square brackets, such as "[2701]", and not the words themselves. The hint
    // table has no rows for languages, so the reference is what lets one entry serve all three:
    // the number leads to table 0, where the language's own row holds the sentence. The number
    // must exist in kTexts; nothing here checks that it does.
    const char* text;
    // The kind of race the hint belongs to. An entry has one category, so a hint that fits two
    // kinds of race is listed twice with the same reference and a different number here, as
    // "[2701]" is for 1 and for 2.
    int32_t category;
};
// Twelve hints made from the eight texts 2701 to 2708: four for category 1, six for category 2 and
// two for category 3. The position counts, because AddUiTexts numbers the entries by it, starting
// at 1: "[2701]" becomes entry 1 for the career and entry 9 for free races, and the last "[2702]"
// becomes entry 12. A hint put in the middle moves the numbers of all that follow it, while one
// added at the end leaves them alone.
constexpr LoadingHint kHints[] = {
    {"[2701]", 1}, {"[2702]", 1}, {"[2704]", 1}, {"[2708]", 1}, {"[2703]", 2}, {"[2705]", 2},
    {"[2706]", 2}, {"[2707]", 2}, {"[2701]", 2}, {"[2708]", 2}, {"[2705]", 3}, {"[2702]", 3},
};
// The number of a table, not of a text. Text 79 in table 0, the message about the disconnected
// controller, has nothing to do with it; the two share only the number, and changing one does not
// call for changing the other.
constexpr int32_t kHintTable = 79;

}  // namespace

// Writes both tables into the caller's writer and keeps nothing itself. The strings handed over
// are literals, which live as long as the program, so they stay valid however long the writer is
// used afterwards. Turning the collected cells into a file is left to the caller.
void AddUiTexts(test::DsWriter& ds) {
    // The list is walked in the order it is written, leaving the numbers in between without an
    // entry. Text 5, for example, is followed by 15, and nothing is written for 6 to 14 until the
    // later entries 12, 13 and 9 come up.
    for (const UiText& t : kTexts) {
        // The row comes from kPackLanguages and not from a number written here, so the language
        // rows are set in one place, the header. For text 16 the three calls put "Ja" into row 2,
        // "Yes" into row 3 and "Oui" into row 4, all at entry 16.
        ds.Set(0, kPackLanguages[0], t.number, test::DsCell::Text(t.german));
        ds.Set(0, kPackLanguages[1], t.number, test::DsCell::Text(t.english));
        ds.Set(0, kPackLanguages[2], t.number, test::DsCell::Text(t.french));
    }
    // Entry 0 is never shown.
    for (size_t k = 0; k <= std::size(kHints); ++k) {
        // The loop runs one step further than the list is long, since entry 0 is a filler and the
        // hints begin at entry 1: k = 1 takes kHints[0] and k = 12 takes kHints[11], thirteen
        // entries in all. The test for 0 has to come first, because k is unsigned and k - 1 would
        // wrap round to a huge index. The filler's category 0 is none of the three in use.
        const LoadingHint hint = k == 0 ? LoadingHint{"", 0} : kHints[k - 1];
        // Row 1 repeats the entry's own number, so it runs from 0 to 12 without gaps. It follows
        // from k and needs no care when hints are added.
        ds.Set(kHintTable, 1, k, test::DsCell::Int(static_cast<int32_t>(k)));
        // Row 2 takes the reference with its brackets, unresolved. Because of that, a changed
        // wording in kTexts reaches each hint that refers to it, and this table can stay as it is.
        ds.Set(kHintTable, 2, k, test::DsCell::Text(hint.text));
        // Row 3 completes the entry. The three rows belong together by their shared k, so a
        // further property of a hint would need a row of its own, written for entry 0 as well.
        ds.Set(kHintTable, 3, k, test::DsCell::Int(hint.category));
    }
}

}  // namespace bm::datapack
