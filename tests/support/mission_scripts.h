#pragma once
// The mission scripts of the data pack, as source text: the functions every
// mission shares ("Missions\GlobalFunctions.lc") and the first mission
// ("Missions\m01.lc"): an objective, a timer, texts on the HUD and the lap
// and finish callbacks. Header-only.

#include <string>

namespace bm::test {

inline std::string GlobalFunctionsScript() {
    return "-- Functions every mission shares.\n"
           "Ticks = 0\n"
           "\n"
           "function Say(text)\n"
           "  Engine.TextOut(text)\n"
           "end\n"
           "\n"
           "function CarText(car)\n"
           "  if car == nil then return \"no car\" end\n"
           "  return \"car \" .. car:Index()\n"
           "end\n";
}

inline std::string Mission01Script() {
    return "-- Mission 1: a lap of the loop without wrecking the car.\n"
           "function InitDialogFunctions()\n"
           "  Say(\"Mission 1\")\n"
           "end\n"
           "\n"
           "function OnObjective(result)\n"
           "  Say(\"Objective \" .. tostring(result))\n"
           "end\n"
           "\n"
           "function OnTick(what)\n"
           "  Ticks = Ticks + 1\n"
           "  Say(what .. \" \" .. Ticks)\n"
           "  return Ticks < 3\n"
           "end\n"
           "\n"
           "function OnLoadingDone()\n"
           "  RaceInfos:SetObjective(\"Intact\", {OnObjective, true, \"Keep the car whole\"}, \"DmgPlayer\", "
           "{0, 50})\n"
           "  Engine.CreateTimer(OnTick, 2, \"Tick\")\n"
           "end\n"
           "\n"
           "function OnLapDone(car, lap)\n"
           "  Say(\"Lap \" .. lap .. \", \" .. CarText(car))\n"
           "end\n"
           "\n"
           "function OnRaceFinished(car)\n"
           "  Say(\"Finished, \" .. CarText(car))\n"
           "end\n";
}

}  // namespace bm::test
