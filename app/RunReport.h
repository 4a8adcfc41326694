#pragma once
// The report an automated run writes when the program ends: what the window
// shows and where the scene stands, as a JSON object.

#include <nlohmann/json.hpp>
#include <string>

class TfVeldtrunner;

// frames: the frames painted during the run.
nlohmann::json BuildRunReport(const TfVeldtrunner& window, int frames);

// The report of a run that ended before its window existed: the reason in
// "startup_error", no frames.
nlohmann::json BuildStartupFailureReport(const std::string& reason);

// The report as indented JSON text.
std::string RunReportText(const nlohmann::json& report);

// Writes the report whole or not at all; throws Exception naming the file when it cannot.
void WriteRunReport(const nlohmann::json& report, const std::string& path);
