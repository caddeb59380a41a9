#pragma once
// The one table between Qt key codes and the Windows virtual-key numbers, used where key
// events enter the programs and where stored keys are shown.
#include "framework/base/VirtualKeys.h"

// Qt::Key to virtual key; keypad is true for keys of the numeric keypad
// (Qt::KeypadModifier), which have virtual keys of their own. 0 when there is none.
int QtKeyToVirtualKey(int qtKey, bool keypad = false);
// Virtual key to Qt::Key (keypad keys give their main-keyboard Qt key). 0 when there is none.
int VirtualKeyToQtKey(int vk);
