#pragma once
// The report an automated run writes when the program ends: what the window
// shows and where the scene stands, as a JSON object.

#include <nlohmann/json.hpp>
#include <string>

class TfVeldtrunner;

// frames: the frames painted during the run.
nlohmann::json BuildRunReport(const TfVeldtrunner& window, int frames);

// Writes the report as indented JSON; throws Exception naming the file when it cannot.
void WriteRunReport(const nlohmann::json& report, const std::string& path);
