#pragma once
// The mission scripts of the data pack, as source text: the functions every
// mission shares ("Missions\GlobalFunctions.lc"), the lap mission
// ("Missions\m01.lc", mission 3: a lap of the Demo loop with an objective,
// a timer, texts on the HUD and the lap and finish callbacks), the free
// drive through the gates of the Demo trigger file ("Missions\FreeDrive.lc",
// mission 1 of the career), a single race ("Missions\m02.lc", mission 2)
// and the missions of the career's first case ("Missions\m07.lc", a drive
// through the gate, then "m04.lc" to "m06.lc": a race against computer
// drivers on the Demo loop, a checkpoint run against the clock and a chase
// through the Town). Each can be won. Header-only.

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

// The lap mission: a single race of one lap on the Demo loop that the car
// must finish without more than half its damage.
inline std::string Mission01Script() {
    return "-- Mission 1: a lap of the loop without wrecking the car.\n"
           "StartParams = {\n"
           "  Scenario = \"Demo\", Track = 0, RaceMode = \"SingleRace\", Laps = 1, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1}},\n"
           "  Goals = {MaxCarDamage = 50},\n"
           "}\n"
           "\n"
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

// Mission 1: a free drive on the Demo loop through the gate of the trigger
// file ("Demo.trg" calls PassGate from the gate's OnEnter), which wins it.
inline std::string FreeDriveMissionScript() {
    return "-- Mission 1: a free drive from the start of waypoint route 1 through the gate.\n"
           "StartParams = {\n"
           "  Scenario = \"Demo\", Track = 1, RaceMode = \"FreeMode\", Laps = 1, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1, Name = \"Player\"}},\n"
           "  Goals = {MaxCarDamage = 80},\n"
           "}\n"
           "Gates = 0\n"
           "\n"
           "function OnIntact(result)\n"
           "  Say(\"Intact \" .. tostring(result))\n"
           "end\n"
           "\n"
           "function OnClock(what)\n"
           "  Say(what)\n"
           "  return false\n"
           "end\n"
           "\n"
           "function OnTime(state, result, name)\n"
           "  Say(name .. \" \" .. state .. \" \" .. result)\n"
           "end\n"
           "\n"
           "function OnLoadingDone()\n"
           "  RaceInfos:SetObjective(\"Intact\", {OnIntact, true, \"Keep the car whole\"}, \"DmgPlayer\", "
           "{0, 80})\n"
           "  RaceInfos:SetObjective(\"Clock\", OnTime, \"Time\", 8)\n"
           "  Engine.CreateTimer(OnClock, 3, \"Three seconds\")\n"
           "end\n"
           "\n"
           "function PassGate(car, dot)\n"
           "  Gates = Gates + 1\n"
           "  Say(\"Gate \" .. Gates .. \", \" .. CarText(car))\n"
           "  RaceInfos:FinishRace(true)\n"
           "end\n";
}

// Mission 2: a single race of two laps against one opponent of the lowest
// strength; only a win counts.
inline std::string SingleRaceMissionScript() {
    return "-- Mission 2: two laps against one opponent.\n"
           "StartParams = {\n"
           "  Scenario = \"Demo\", Track = 0, RaceMode = \"SingleRace\", Laps = 2, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1}, [1] = {Car = 1, StartPos = 1}},\n"
           "  PlayerSlot = 0, OppStrength = 40,\n"
           "  Goals = {MinPlacement = 1},\n"
           "}\n";
}

// Mission 7, the first of case 3: the drive from the free drive's start
// north through the gate of the Demo trigger file ("Demo.trg" calls PassGate
// from the gate's OnEnter), which wins it.
inline std::string ApproachMissionScript() {
    return "-- Mission 7: through the gate north of the start.\n"
           "StartParams = {\n"
           "  Scenario = \"Demo\", Track = 1, RaceMode = \"FreeMode\", Laps = 1, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1}},\n"
           "  PlayerSlot = 0,\n"
           "}\n"
           "\n"
           "function PassGate(car, dot)\n"
           "  RaceInfos:FinishRace(true)\n"
           "end\n";
}

// Mission 4, the second of case 3: a lap of the Demo loop against two
// computer drivers; a place on the podium wins it.
inline std::string LoopRaceMissionScript() {
    return "-- Mission 4: a lap of the Demo loop against two computer drivers.\n"
           "StartParams = {\n"
           "  Scenario = \"Demo\", Track = 0, RaceMode = \"SingleRace\", Laps = 1, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1}, [1] = {Car = 1, StartPos = 1}, [2] = {Car = 1, StartPos = 2}},\n"
           "  PlayerSlot = 0,\n"
           "  Goals = {MinPlacement = 3},\n"
           "}\n";
}

// Mission 5: a checkpoint run along the Demo loop's waypoint route; each
// checkpoint adds time, and the clock must not run out.
inline std::string CheckpointRunMissionScript() {
    return "-- Mission 5: the checkpoints of the loop against the clock.\n"
           "StartParams = {\n"
           "  Scenario = \"Demo\", Track = 1, RaceMode = \"Checkpoint\", Laps = 1, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1}},\n"
           "  PlayerSlot = 0,\n"
           "}\n";
}

// Mission 6: a chase through the Town in free mode. The player drives the
// Town's loop (track 1 is route 1 of "Town.wyp"); the fleeing car starts on
// route 2, which begins further along the loop, and its driver flees along
// it at a speed the player's car can beat, then cruises on through the
// streets. Damaging it enough (the damage objective's first step) or
// holding it still beside one's own car wins; the clock running out or a
// wrecked car of one's own loses.
inline std::string TownChaseMissionScript() {
    return "-- Mission 6: catch the fleeing car, then damage it or stop it.\n"
           "StartParams = {\n"
           "  Scenario = \"Town\", Track = 1, RaceMode = \"FreeMode\", Laps = 1, Traffic = 0,\n"
           "  Cars = {[0] = {Car = 1}, [1] = {Car = 1, Waypoint = 2}},\n"
           "  PlayerSlot = 0,\n"
           "}\n"
           "FleeSpeed = 40\n"
           "\n"
           "function OnCaught(state, result, name)\n"
           "  if state == 1 and result == 3 then RaceInfos:FinishRace(true) end\n"
           "end\n"
           "\n"
           "function OnStopped(state, result, name)\n"
           "  if state == 2 then RaceInfos:FinishRace(true) end\n"
           "end\n"
           "\n"
           "function OnLost(state, result, name)\n"
           "  if state == 3 then RaceInfos:FinishRace(false) end\n"
           "end\n"
           "\n"
           "function OnLoadingDone()\n"
           "  local fleeing = Cars[1]\n"
           "  fleeing:SetKiModule(\"OppSpeed\", FleeSpeed)\n"
           "  fleeing:SetKiModule(\"WaypointCruise\")\n"
           "  RaceInfos:SetObjective(\"Catch\", {OnCaught, true, \"[2812]\"}, \"DmgOpp\", 1, {40, 100})\n"
           "  RaceInfos:SetObjective(\"Halt\", {OnStopped, true, \"[2815]\"}, \"Stop\", 1, 0, 3, 0, 0)\n"
           "  RaceInfos:SetObjective(\"Clock\", OnLost, \"Time\", {90, 150})\n"
           "  RaceInfos:SetObjective(\"Whole\", {OnLost, true, \"[2813]\"}, \"DmgPlayer\", {0, 80})\n"
           "end\n";
}

// The chunk of the Demo trigger file: the gate (two boxes of one name), the
// garage marker, the road works obstacle and the signal's stop line.
inline std::string DemoTriggerChunk() {
    return "Gate = Gate or {}\n"
           "Gate.Group = 1\n"
           "function Gate.OnEnter(trigger, car, dot)\n"
           "  if PassGate then PassGate(car, dot) end\n"
           "end\n"
           "Garage.Marker = 1\n"
           "Roadworks.Obstacle = true\n"
           "Roadworks.ObstDirected = true\n"
           "Signal.StopLine = true\n";
}

}  // namespace bm::test
