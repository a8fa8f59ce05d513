#pragma once
// Installs the multi-colour gradation editor behind ui/gradation_editor_route.h.
void InstallGradationEditor();
