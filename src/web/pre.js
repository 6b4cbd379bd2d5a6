// Before the game starts (extern_pre.js has found the program's files under node): in the page the data dir is mounted on IndexedDB and read back first, and the
// page's query (?autoplay&seed=4&die) becomes the command's words.
var gsIsNode = typeof process === "object" && typeof process.versions === "object" &&
    typeof process.versions.node === "string";
if (gsIsNode) {
  // The program's lines are gathered and written when each slice of work ends, normally or by an
  // exception (library.js), at the run's end and at any exit, in the order they were printed: a
  // console call per line cost the bot's run under node several milliseconds of its frames.
  // stdout and stderr keep their order between them, as a terminal or a log file that takes both
  // shows them.
  var gsLines = [];
  Module["gsFlush"] = function() {
    for (var i = 0; i < gsLines.length;) {
      var fd = gsLines[i][0], text = "";
      for (; i < gsLines.length && gsLines[i][0] === fd; ++i) text += gsLines[i][1] + "\n";
      (fd === 1 ? process.stdout : process.stderr).write(text);
    }
    gsLines = [];
  };
  Module["print"] = function(text) { gsLines.push([1, text]); };
  Module["printErr"] = function(text) { gsLines.push([2, text]); };
  process.on("exit", function() { Module["gsFlush"](); });
  // The configuration service's password from node's environment, as on the desktop.
  Module["preRun"] = (Module["preRun"] || []).concat([function() {
    var secret = process.env.GIGASTOMP_CONFIG_PASSWORD;
    if (secret) ENV["GIGASTOMP_CONFIG_PASSWORD"] = secret;
  }]);
} else {
  if (!Module["arguments"] && typeof location !== "undefined") {
    var gsWords = [];
    new URLSearchParams(location.search).forEach(function(value, key) {
      if (key === "autoplay" || key === "play") gsWords.unshift(key);
      else if (key === "die" || key === "reject-consent" || key === "mute") gsWords.push("--" + key);
      else if (key === "seed" || key === "ads" || key === "config-url") gsWords.push("--" + key, value);
    });
    Module["arguments"] = gsWords;
  }
  Module["preRun"] = (Module["preRun"] || []).concat([function() {
    FS.mkdir("/data");
    FS.mount(IDBFS, {}, "/data");
    addRunDependency("gs-data");
    FS.syncfs(true, function(err) {
      if (err) console.warn("gigastomp: the saved data could not be read back: " + err);
      removeRunDependency("gs-data");
    });
  }]);
}
