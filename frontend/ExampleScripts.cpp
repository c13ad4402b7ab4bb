/*
 * Builds the text of the example shell scripts from a fixed table of conversions, without writing
 * anything to disk. conversionScript turns each row into one script that chains createtask, one
 * modifytask per setting, execute and deletetask on the same task file. buildExampleScripts adds a
 * stop script right after the first conversion and a codec-listing script at the end.
 */
#include "frontend/ExampleScripts.h"

#include "platform/ProgramFolder.h"

namespace rwt {

namespace {

// The scripts call the program by this bare name, so the shell must find it on the search path.
constexpr const char* kProgram = "rwtcmdln";

struct Modification {
  const char* section;
  const char* key;
  const char* value;
};

// One conversion row: options is pasted verbatim after the createtask call, and each modification
// becomes one modifytask line with its value text copied as written.
struct ConversionExample {
  const char* fileName;
  std::vector<const char*> descriptions;
  const char* source;
  const char* task;
  const char* options;
  std::vector<Modification> modifications;
};

// The task file names are lower case throughout: on a case-sensitive file
// system a name spelled two ways would name two files.
const std::vector<ConversionExample>& conversionExamples() {
  // Built once on first call. The first row must stay clock2gif, because buildExampleScripts pairs
  // index 0 with a stop script for clock2gif.tsk.
  static const std::vector<ConversionExample> examples{
      {"example_clock2gif.sh",
       {"convert clock.swf to a transparent Animated GIF format file"},
       "clock.swf", "clock2gif.tsk", "-format 6",
       {{"Target_GeneralSettings", "DurationOfConverting", "5"},
        {"Target_GeneralSettings", "IsTransparent", "1"}}},
      {"example_afro2avi_xvid.sh",
       {"convert afro.swf to an AVI format file", "compress data with XVID video codec and MP3 audio codec"},
       "afro.swf", "afro2avi_xvid.tsk", "-format 0 -vcodec 2 -acodec 85",
       {{"Target_GeneralSettings", "TargetFileName", "\"afro_xvid.avi\""},
        {"Target_GeneralSettings", "DurationOfConverting", "3"}}},
      {"example_afro2avi_transparent.sh",
       {"convert afro.swf to a transparent AVI format file"},
       "afro.swf", "afro2avi_transparent.tsk", "-format 0 -vcodec 0 -acodec 85",
       {{"Target_GeneralSettings", "TargetFileName", "\"afro_transparent.avi\""},
        {"Target_GeneralSettings", "DurationOfConverting", "3"},
        {"Target_GeneralSettings", "IsTransparent", "1"}}},
      {"example_vorzakh2avi_xvid.sh",
       {"convert vorzakh.swf to an AVI format file", "compress data with XVID video codec and MP3 audio codec"},
       "vorzakh.swf", "vorzakh2avi_xvid.tsk", "-format 0 -vcodec 2 -acodec 85",
       {{"Target_GeneralSettings", "TargetFileName", "\"vorzakh_xvid.avi\""},
        {"Target_GeneralSettings", "DurationOfConverting", "51"}}},
      {"example_vorzakh2flv.sh",
       {"convert vorzakh.swf to a FLV format file"},
       "vorzakh.swf", "vorzakh2flv.tsk", "-format 5",
       {{"Target_GeneralSettings", "TargetFileName", "\"vorzakh.flv\""},
        {"Target_GeneralSettings", "DurationOfConverting", "51"}}},
      {"example_matrix2dvd.sh",
       {"convert matrix.flv to a DVD format file"},
       "matrix.flv", "matrix2dvd.tsk", "-format 1",
       {{"Target_GeneralSettings", "SequenceMode", "2"},
        {"Target_VideoSettings", "AspectRatioMode", "2"}}},
      {"example_brown2avi_flashvars.sh",
       {"convert brown.swf to an AVI format file", "compress data with XVID video codec and MP3 audio codec"},
       "brown.swf?count=300&memo=memo=Test!", "brown2avi.tsk", "-format 0 -vcodec 2 -acodec 85",
       {{"Target_GeneralSettings", "TargetFileName", "\"brown_xvid.avi\""},
        {"Target_GeneralSettings", "DurationOfConverting", "5"}}},
  };
  return examples;
}

// The quotes keep spaces, and the ? and & of a source with a query part, inside one shell word.
std::string quoted(const std::string& path) { return "\"" + path + "\""; }

std::string header() {
  return "#!/bin/sh\n"
         "echo This example file locate at \"installation directory/examples\"\n";
}

constexpr const char* kPause = "printf 'Press Enter to continue . . . '; read -r _\n";

// For the clock2gif row the lines are: the header, one echo, the pause, createtask with -format 6,
// two modifytask lines (DurationOfConverting 5, IsTransparent 1), execute, then deletetask.
std::string conversionScript(const ConversionExample& example, const std::string& folder) {
  std::string text = header();
  for (const char* description : example.descriptions) {
    text += std::string("echo This example will ") + description + "\n";
  }
  text += kPause;
  // Every call names the task file by this same folder-prefixed path, so all steps work on one
  // file.
  std::string task = quoted(folder + example.task);
  text += std::string(kProgram) + " -cmd createtask -sourcefile " + quoted(folder + example.source) +
          " -taskfile " + task + " " + example.options + "\n";
  for (const Modification& change : example.modifications) {
    text += std::string(kProgram) + " -cmd modifytask -taskfile " + task + " -section " + change.section +
            " -key " + change.key + " -value " + change.value + "\n";
  }
  text += std::string(kProgram) + " -cmd execute -taskfile " + task + " -winmode normal -interval 2000\n";
  // The task file is removed at the end, so each run of an example starts again from createtask.
  text += std::string(kProgram) + " -cmd deletetask -taskfile " + task + "\n";
  return text;
}

}  // namespace

std::string examplesFolder() { return programFolder() + "examples/"; }

std::vector<ExampleScript> buildExampleScripts(const std::string& folder) {
  std::vector<ExampleScript> scripts;
  const auto& examples = conversionExamples();
  for (size_t i = 0; i < examples.size(); ++i) {
    scripts.push_back({examples[i].fileName, conversionScript(examples[i], folder)});
    // Inserted right after the first script, so the stop script comes second. It has no header or
    // pause and only sends stop to the first example's task file.
    if (i == 0) {
      scripts.push_back({"example_clock2gif_stop.sh", "#!/bin/sh\n" + std::string(kProgram) +
                                                          " -cmd stop -taskfile " +
                                                          quoted(folder + "clock2gif.tsk") + "\n"});
    }
  }
  // The codec list script ends the list: seven conversions plus the stop and codec scripts make
  // nine.
  scripts.push_back({"example_get_avicodecs.sh",
                     header() + "echo This example will get available avi codec list on your computer\n" +
                         "echo This example will save the available codecs to avicodecs.lst and you can "
                         "view the file with a text editor\n" +
                         kPause + kProgram + " -cmd getcodecs -format 0 -codeclist " +
                         quoted(folder + "avicodecs.lst") + "\n"});
  return scripts;
}

}  // namespace rwt
