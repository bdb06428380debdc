// Rules for placing texts that both readers share. Each reader hands the model its texts turned
// and justified as they are to be drawn; the rules of one format stay in its reader, the ones
// below hold for both.
#pragma once

namespace vq {

/// `angle` in degrees reduced to [0, 360); never -0, and 0 for a value that is not finite.
double normalizedAngle(double angle);

/// Keeps a text readable, as both editors draw texts: never upside down, never reading downward.
/// An angle past 90 up to 270 (after normalising) loses half a turn and the text keeps its place
/// by being justified at its other end and side (hjust and vjust negated: -1 left/top, 0 centre,
/// 1 right/bottom); any other angle is only normalised. 180 gives 0, 270 gives 90.
void makeUpright(double& angle, int& hjust, int& vjust);

}  // namespace vq
