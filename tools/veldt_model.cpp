// veldt-model: a model inspector. See tools/model_tool/ModelReport.h.

#include "tools/model_tool/ModelReport.h"

int main(int argc, char** argv) { return RunModelTool(argc, argv); }
