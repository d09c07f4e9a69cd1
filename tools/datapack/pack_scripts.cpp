/*
 * Returns the text of two fixed data scripts, assembled at compile time from adjacent literals
 * that the language joins into one string; each line carries its own CR LF, comment lines
 * included.
 */
#include "tools/datapack/pack_scripts.h"

namespace bm::datapack {

std::string ObjViewDistsScript() {
    return "-- View distances of the scene objects: far and near distance in metres.\r\n"
           "-- An object without an entry is drawn at any distance.\r\n"
           "Laterne = { 350, 120 }\r\n"
           "Leitpfosten = { 180, 60 }\r\n"
           "zus_Kiste = { 250, 80 }\r\n"
           "Kiosk = { 600 }\r\n";
}

std::string ObjValuesScript() {
    return "-- Object values of the models, by model name.\r\n"
           "Kiosk = 500\r\n"
           "Bushalt = 300\r\n"
           "Laterne = 150\r\n"
           "Leitpfosten = 20\r\n";
}

}  // namespace bm::datapack
