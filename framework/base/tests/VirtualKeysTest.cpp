/*
 * Checks the two-way conversion between Qt key codes and the virtual-key numbers that are stored.
 * A fixed table covers the direction from Qt, where a keypad flag separates keys sharing one Qt
 * code. A sweep over all byte values then converts each number to Qt and back. In both directions
 * 0 means that there is no counterpart.
 */
#include <gtest/gtest.h>

#include <Qt>

#include "framework/base/QtVirtualKeys.h"

TEST(VirtualKeys, QtKeysMapToTheStoredNumbers)
{
    // The keypad flag decides only where the keys differ: Key_Plus gives VK_ADD with it and
    // VK_OEM_PLUS without, but Key_Left gives VK_LEFT either way. A shifted symbol maps to the key
    // that carries it, so Key_Exclam gives '1'.
    struct Case {
        int qt;
        bool keypad;
        int vk;
    } cases[] = {
        {Qt::Key_Return, false, VK_RETURN},
        {Qt::Key_Enter, true, VK_RETURN},
        {Qt::Key_Space, false, VK_SPACE},
        {Qt::Key_Left, false, VK_LEFT},
        {Qt::Key_Up, false, VK_UP},
        {Qt::Key_Right, false, VK_RIGHT},
        {Qt::Key_Down, false, VK_DOWN},
        {Qt::Key_A, false, 'A'},
        {Qt::Key_Z, false, 'Z'},
        {Qt::Key_0, false, '0'},
        {Qt::Key_9, false, '9'},
        {Qt::Key_F1, false, VK_F1},
        {Qt::Key_F12, false, 0x7B},
        {Qt::Key_5, true, VK_NUMPAD5},
        {Qt::Key_Plus, true, VK_ADD},
        {Qt::Key_Plus, false, VK_OEM_PLUS},
        {Qt::Key_Minus, true, VK_SUBTRACT},
        {Qt::Key_Asterisk, true, VK_MULTIPLY},
        {Qt::Key_Slash, true, VK_DIVIDE},
        {Qt::Key_Period, true, VK_DECIMAL},
        {Qt::Key_Left, true, VK_LEFT},
        {Qt::Key_Delete, false, VK_DELETE},
        {Qt::Key_Escape, false, VK_ESCAPE},
        {Qt::Key_PageUp, false, VK_PRIOR},
        {Qt::Key_Comma, false, VK_OEM_COMMA},
        {Qt::Key_Exclam, false, '1'},
        {Qt::Key_unknown, false, 0},
        {Qt::Key_VolumeUp, false, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QtKeyToVirtualKey(c.qt, c.keypad), c.vk) << std::hex << c.qt;
}

TEST(VirtualKeys, StoredNumbersMapBackToQtKeys)
{
    for (int vk = 0; vk < 256; ++vk) {
        int qt = VirtualKeyToQtKey(vk);
        if (qt == 0)
            continue;
        // Every key that maps to Qt maps back to itself, keypad keys through the keypad.
        bool keypad = vk >= VK_NUMPAD0 && vk <= VK_DIVIDE;
        // Without the flag a keypad digit could not return: VK_NUMPAD3 becomes Key_3, which also
        // stands for the digit row.
        int back = QtKeyToVirtualKey(qt, keypad);
        // Several numbers share one Qt key here, so the way back can name only one of them and
        // equality can't hold for the rest.
        if (vk == VK_LSHIFT || vk == VK_RSHIFT || vk == VK_LCONTROL || vk == VK_RCONTROL || vk == VK_LMENU ||
            vk == VK_RMENU || vk == VK_RWIN || vk == VK_SEPARATOR)
            continue;  // the sided keys have one Qt key
        EXPECT_EQ(back, vk) << std::hex << vk;
    }
    // The sweep skips numbers that map to 0 and would pass even if nothing mapped, so these fixed
    // pairs pin real results.
    EXPECT_EQ(VirtualKeyToQtKey('F'), Qt::Key_F);
    EXPECT_EQ(VirtualKeyToQtKey(VK_NUMPAD3), Qt::Key_3);
    EXPECT_EQ(VirtualKeyToQtKey(VK_F5), Qt::Key_F5);
    EXPECT_EQ(VirtualKeyToQtKey(VK_OEM_1), Qt::Key_Semicolon);
    EXPECT_EQ(VirtualKeyToQtKey(0xFF), 0);
}
