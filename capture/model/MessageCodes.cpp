/*
 * Keeps the texts of the coded messages in one constant array and hands them out either as the
 * start of that array or as the single entry that matches a code. The texts are printf formats or
 * plain strings and no argument is filled in here, so callers must pass arguments that agree with
 * the placeholders in number, order and type. Three further texts stand outside the array as
 * variants under a code that already has its entry. All of it has static lifetime, so a returned
 * pointer stays valid until the program ends.
 */
#include "capture/model/MessageCodes.h"

#include <cstring>

namespace {

// A code's number is not its index, because the numbering has gaps: C146 is at index 46, but C148
// follows at 47. Box texts begin with their own code while log texts leave it out, since the log
// call gets the code as a separate argument. The two formats of a row may also take different
// arguments: C168 logs file, folder and two counts, but its box takes the folder alone. The row of
// nulls must stay last, because it is the sign of the end and a row placed behind it would not be
// found.
const CaptureMessageCode kCodes[] = {
    {"C100", "Vidarra Capture version %s Starting...", nullptr, nullptr, nullptr, false},
    {"C101", "Current date: %s", nullptr, nullptr, nullptr, false},
    {"C102", "Date changed. Current date: %s", "Date Changed. Current date: %s", nullptr, nullptr, false},
    {"C103", "Current display frequency %d Hz", nullptr, nullptr, nullptr, false},
    {"C104", "Display frequency successfully changed to %d Hz", nullptr, nullptr, nullptr, false},
    {"C105", "External equipment configured as \"%s\"", nullptr, nullptr, nullptr, false},
    {"C106", "External equipment now configured as \"%s\"", nullptr, nullptr, nullptr, false},
    {"C107", "Factory default settings loaded", nullptr, nullptr, nullptr, false},
    {"C108", "Loading startup settings from \"%s\" failed because the file format is incorrect", nullptr,
     nullptr, nullptr, false},
    {"C109", "Settings loading failed because format of the file \"%s\" is incorrect", nullptr,
     "C109 This is not Vidarra Capture settings file. Try to read another file.", nullptr, false},
    {"C110",
     "Loading last saved settings file \"%s\" failed because the file is missing. Factory default settings "
     "have "
     "been applied.",
     nullptr, nullptr, nullptr, false},
    {"C111",
     "Settings loading failed because file \"%s\" is missing.  Factory default settings have been applied.",
     nullptr, nullptr, nullptr, false},
    {"C112", "No settings file to load. Factory default settings have been applied.", nullptr, nullptr,
     nullptr, false},
    {"C113", "Startup settings loaded from \"%s\"", nullptr, nullptr, nullptr, false},
    {"C114", "Settings loaded from \"%s\"", nullptr, nullptr, nullptr, false},
    {"C115", "Background image loaded from \"%s\"", nullptr, nullptr, nullptr, false},
    {"C116", "Settings stored in the file \"%s\"", nullptr, nullptr, nullptr, false},
    {"C117", "Background image stored in the file \"%s\"", nullptr, nullptr, nullptr, false},
    {"C118", "Recording folder set to \"%s\"", nullptr, nullptr, nullptr, false},
    {"C119", "Archive folder set to \"%s\"", nullptr, nullptr, nullptr, false},
    {"C120", "Video view presented", nullptr, nullptr, nullptr, false},
    {"C121", "Properties view presented", nullptr, nullptr, nullptr, false},
    {"C122", "Arena view presented", nullptr, nullptr, nullptr, false},
    {"C123", "Messages view presented", nullptr, nullptr, nullptr, false},
    {"C124", "Video zoomed to the largest size possible without distorting the image", nullptr, nullptr,
     nullptr, false},
    {"C125", "Video adjusted to fill the available window", nullptr, nullptr, nullptr, false},
    {"C126", "Show video library", nullptr, nullptr, nullptr, false},
    {"C127", "Remote start received and discarded", nullptr, nullptr, nullptr, false},
    {"C128", "Remote stop received and discarded", nullptr, nullptr, nullptr, false},
    {"C129", "Remote pause received and discarded", nullptr, nullptr, nullptr, false},
    {"C130", "Clock signal not detected", nullptr, nullptr, nullptr, false},
    {"C131", "Recording \"%s\" stopped due to loss of clock", nullptr, nullptr, nullptr, false},
    {"C132", "Clock signal detected", nullptr, nullptr, nullptr, false},
    {"C133", "External equipment and Vidarra Capture out of synch.", nullptr, nullptr, nullptr, false},
    {"C134", "%s of disk space remaining", nullptr, nullptr, nullptr, false},
    {"C135", "Armed for remote control - DVR control by external equipment is now enabled", nullptr, nullptr,
     nullptr, false},
    {"C136", "Remote control disabled - DVR control by external equipment is now disabled", nullptr, nullptr,
     nullptr, false},
    {"C137", "Recording \"%s\" started by external equipment", nullptr, nullptr, nullptr, false},
    {"C138", "Recording \"%s\" paused by external equipment", nullptr, nullptr, nullptr, false},
    {"C139", "Recording \"%s\" resumed by external equipment", nullptr, nullptr, nullptr, false},
    {"C140", "Recording \"%s\" stopped by external equipment (%d delayed / %d dropped frame(s))", nullptr,
     nullptr, nullptr, false},
    {"C141", "Recording \"%s\" started locally", nullptr, nullptr, nullptr, false},
    {"C142", "Recording \"%s\" stopped locally (%d delayed / %d dropped frame(s))", nullptr, nullptr, nullptr,
     false},
    {"C143", "Recording \"%s\" paused locally", nullptr, nullptr, nullptr, false},
    {"C144", "Recording \"%s\" resumed locally", nullptr, nullptr, nullptr, false},
    {"C145", "Tracking switched to Object Contour mode", nullptr, nullptr, nullptr, false},
    {"C146", "Object Contour tracking stopped", nullptr, nullptr, nullptr, false},
    {"C148", "Tracking switched to LED mode", nullptr, nullptr, nullptr, false},
    {"C149", "LED tracking stopped", nullptr, nullptr, nullptr, false},
    {"C151", "Tracking switched to Reflective Colors mode", nullptr, nullptr, nullptr, false},
    {"C152", "Reflective Colors tracking stopped", nullptr, nullptr, nullptr, false},
    {"C156", "Arena created", nullptr, nullptr, nullptr, false},
    {"C157", "Arena deleted", nullptr, nullptr, nullptr, false},
    {"C158",
     "Recording \"%s\" stopped since file size on on FAT32 drive can not exceed 4GB (%d delayed / %d dropped "
     "frame(s))",
     nullptr,
     "C158 Can't create AVI files more than 4GB on FAT32 drive. \n Please consult the manual about changing "
     "the external hard drive format to NTFS.",
     nullptr, false},
    {"C159", "Recording \"%s\" stopped due to low disk space (%d delayed / %d dropped frame(s))", nullptr,
     "C159 Recording stopped due to low disk space.", nullptr, false},
    {"C160", "Can not start recording since disk information can not be retrieved", nullptr,
     "C160 Can not start recording since disk information can not be retrieved.", nullptr, true},
    {"C161",
     "Can not start recording. File number can not exceed 999. Delete or rename video (*.AVI and *.DVT) "
     "files in "
     "the recording folder and try again.",
     nullptr,
     "C161 Can not start recording. File number can not exceed 999. Delete or rename video (*.AVI and *.DVT) "
     "files in the recording folder and try again.",
     nullptr, true},
    // From the Arm and Record commands (both logs, with the file); the filter's report uses
    // kC162FilterText.
    {"C162", "Can not start recording \"%s\" due to low disk space.", nullptr,
     "C162 Can not start recording due to low disk space.", nullptr, false},
    {"C163", "Wizard opened", nullptr, nullptr, nullptr, false},
    {"C164", "Wizard finished", nullptr, nullptr, nullptr, false},
    {"C165", "Capture window size reduced by Shrink button", nullptr, nullptr, nullptr, false},
    {"C166", "Capture window size restored by Expand button", nullptr, nullptr, nullptr, false},
    {"C167", "Date has changed since the last file was recorded. The file number reset to 001.", nullptr,
     nullptr, nullptr, false},
    // A recording folder that is gone or cannot be written, named, where the disk is not to blame.
    {"C168",
     "Recording \"%s\" stopped since the recording folder \"%s\" is missing or can not be written (%d "
     "delayed / %d dropped frame(s))",
     nullptr, "C168 Recording stopped since the recording folder \"%s\" is missing or can not be written.",
     nullptr, false},
    {"C169", "Can not start recording since the recording folder \"%s\" is missing or can not be written",
     nullptr,
     "C169 Can not start recording since the recording folder \"%s\" is missing or can not be written. "
     "Please choose another folder.",
     nullptr, false},
    // The video file of a take closed at the disk reserve while the DVT goes on.
    {"C170",
     "Video file \"%s\" ended after %d frame(s) due to low disk space; recording goes on in \"%s\" without "
     "video",
     nullptr, nullptr, nullptr, false},
    // Beside a refusal for low disk space: how much there is and how much a take needs.
    {"C171", "%s of disk space free on the recording drive; recording needs at least %s", nullptr, nullptr,
     nullptr, false},
    {"C899", "Camera is not connected properly. Video will not be available.", nullptr,
     "C899 Camera not detected! Please check the 1394 cable connections\nbetween the camera and the Vidarra "
     "Capture unit. Restart will\nbe required. See User's Guide for details.\n",
     nullptr, true},
    {"C900", "", nullptr, "C900 Recording folder doesn't exist. Please choose another folder.",
     "C900 Recording folder doesn't exist. Please choose another one.", false},
    {"C901", "", nullptr, "C901 Recording drive disconnected. Please connect the drive and try again.",
     nullptr, false},
    {"C902", "", nullptr, "C902 Archive drive disconnected. Please connect the drive and try again.", nullptr,
     false},
    {"C903", "", nullptr, "C903 Archive folder doesn't exist. Please choose another folder.", nullptr, false},
    {"C904", "", nullptr, "C904 Can not read the file. Try to read another file.", nullptr, false},
    {"C905", "", nullptr, "C905 Can not be armed for remote recording before arena definition is finished.",
     "C905 Can not start recording before arena definition is finished", false},
    {"C907", "", nullptr, "C907 Cannot find the manual at: %s", nullptr, false},
    {"C908", "", nullptr, "C908 Error code %d has occurred while trying to open %s.", nullptr, false},
    {"C909", "", nullptr, "C909 Polygon can not have less than 3 points.", nullptr, false},
    {"C910", "", nullptr, "C910 Can not create self-intersecting polygons.",
     "C910 Can not create self-intersecting polygons", false},
    {"C911", "", nullptr, "C911 The arena exists already. Please delete it to create a new one", nullptr,
     false},
    {"C912", "Saved layout does not exist", nullptr, "C912 Saved layout does not exist!", nullptr, false},
    {"C913", "Unable to load the requested layout! The default layout applied", nullptr,
     "C913 Unable to load the requested layout! The default layout applied.",
     "C913 Unable to load the requested layout!", false},
    {"C914", "", nullptr, "C914 Can not be armed for remote recording until Wizard is exited.", nullptr,
     false},
    {"C915", "", nullptr, "C915 Can not start recording until Wizard is exited.", nullptr, false},
    // The settings file read in part or not at all, and settings or background images that could not be stored.
    {"C916", "%s in the settings file \"%s\"", nullptr, "C916 Parts of the settings file \"%s\" could not be read:\n",
     nullptr, false},
    {"C917", "The settings cannot be stored in the file \"%s\": %s.", nullptr,
     "C917 The settings cannot be stored in the file \"%s\": %s.", nullptr, false},
    {"C918", "The background image cannot be stored in the file \"%s\".", nullptr,
     "C918 The background image cannot be stored in the file \"%s\".", nullptr, false},
    {"C919", "The settings file \"%s\" cannot be read: %s.", nullptr,
     "C919 The settings file \"%s\" cannot be read: %s.", nullptr, false},
    // Config.txt beside the program that cannot be read or written.
    // The last argument says what became of the file.
    {"C920", "The configuration file \"%s\" cannot be read: %s. %s", nullptr,
     "C920 The configuration file \"%s\" cannot be read: %s.\n%s", nullptr, false},
    {"C921", "The configuration file \"%s\" cannot be written: %s.", nullptr,
     "C921 The configuration file \"%s\" cannot be written: %s.\nThe folders, the equipment and the "
     "settings file chosen are not kept when the program ends.",
     nullptr, false},
    {nullptr, nullptr, nullptr, nullptr, nullptr, false},
};

}  // namespace

// Stands in for the log text of the C159 row when the cause is not disk space, but takes one more
// string: the row wants file, delayed, dropped, and this wants file, reason, delayed, dropped.
// Changing one text for the other without its arguments would make a %s read an int, which is
// undefined. The header's extern declaration has to be seen here, because a const pointer at
// namespace scope would otherwise be local to this source file and its users elsewhere would not
// link.
const char* const kC159WriteFailedLogText =
    "Recording \"%s\" stopped: it cannot be written: %s (%d delayed / %d dropped frame(s))";
// Carries the code inside the text, as the box texts of the table do, and leaves out the frame
// counts that the log gets. With the file a.AVI and the reason "File too large" the box reads:
// C159 Recording stopped: the file "a.AVI" cannot be written: File too large.
const char* const kC159WriteFailedBoxText = "C159 Recording stopped: the file \"%s\" cannot be written: %s.";
// Has no code at the start because one text serves two places: a separate log line under C159, and
// a further line in the box below a text that already begins with C159. The arguments are the file
// and then the reason; both are strings, so a swap would compile and just read wrongly.
const char* const kC159CutText = "The video file \"%s\" is cut: it cannot be made whole: %s. It is left as "
                                 "it is and opens as a recovered take.";

// Gives the first row and no count, so a caller walks on until it meets a row whose code is null.
// Testing another field for the end would stop too early: captureLogText is null in all rows but
// C102, and boxText is null in many.
const CaptureMessageCode* CaptureMessageCodes() { return kCodes; }

// Searches from the top and returns the first row with exactly this code, so a code entered twice
// would hide its second row. The match is on the whole string and on case: "C141" is found, "c141"
// and "C141 " are not. A caller that takes the code from elsewhere has to test for null before
// reading a field. The row belongs to the table and must not be freed.
const CaptureMessageCode* FindCaptureMessageCode(const std::string& code)
{
    // The condition looks at the code pointer, which is null in the closing row alone. The other
    // fields play no part, so a code with an empty log text, such as C900, does not end the
    // search.
    for (const CaptureMessageCode* c = kCodes; c->code; ++c) {
        // Compares the characters, since the left side is a std::string; two const char pointers
        // would be compared by address. The right side must not be null here, which the loop
        // condition has already made sure of.
        if (code == c->code)
            return c;
    }
    // Reached at the closing row, by a code in one of the gaps such as C147 as well as by an empty
    // string, which equals no row's code.
    return nullptr;
}
