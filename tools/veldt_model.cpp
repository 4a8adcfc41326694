// veldt-model: a model inspector. See tools/model_tool/ModelReport.h.

#include "base/StandardDescriptors.h"
#include "base/ToolSignalEnding.h"
#include "tools/model_tool/ModelReport.h"

int main(int argc, char** argv) {
    // Comes first: a newly opened file takes the lowest free descriptor, even 0 to 2.
    OpenClosedStandardDescriptors();
    EndOnSignalsWithoutLeftovers("veldt-model");
    // The returned value becomes the exit status.
    return RunModelTool(argc, argv);
}
