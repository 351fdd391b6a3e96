#pragma once

namespace keytrig::engine {

// The steps a device selection and a device rescan share, for the engine's own use.

// Refuses (false) while another selection or rescan runs, or while the engine is held
// (a dialog is editing the model). Otherwise holds the engine, stops the timer and
// closes both streams.
bool BeginDeviceChange();
// Starts the timer, opens the chosen devices, lets the engine run when both are open,
// and asks for a repaint.
void EndDeviceChange();

// The device items of both menus: removed, and listed from the backend's devices.
void RemoveDeviceItems();
void ListDeviceItems();
// Ticks the item of command commandId (DeviceCommandId of a device number) and makes its
// device the chosen device of its direction.
void ChooseDeviceItem(int commandId);

}  // namespace keytrig::engine
