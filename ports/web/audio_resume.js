// Emscripten's helper that SDL 2 calls to resume its audio context at the first key, mouse button or
// touch, as Emscripten has it, but a resume that the program's own end makes moot is no error. The first
// key can be Alt+F4: the program then closes the context while the resume is pending, and the browser
// rejects that resume. A context that waits for a gesture is "suspended", or in WebKitGTK 2.52 (Debian
// 13's) "interrupted"; either is resumed. Linked with --js-library, after Emscripten's own library, whose
// helper it replaces.
mergeInto(LibraryManager.library, {
  $autoResumeAudioContext__deps: ['$listenOnce'],
  $autoResumeAudioContext: function (ctx, elements) {
    if (!elements) {
      elements = [document, document.getElementById('canvas')];
    }
    ['keydown', 'mousedown', 'touchstart'].forEach(function (event) {
      elements.forEach(function (element) {
        if (element) {
          listenOnce(element, event, function () {
            if (ctx.state === 'suspended' || ctx.state === 'interrupted') {
              ctx.resume().catch(function (error) {
                if (ctx.state !== 'closed') throw error;
              });
            }
          });
        }
      });
    });
  },
});
