// A small strip in a window whose page shows no recorder panel (another note, another view, a
// note's own window): the application's live recording with its time, pause or resume, and stop,
// so it can be seen and ended from every window.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { currentRecording, watch } from './controller.js';
import { formatDuration } from './recovery.js';

const STATE_TEXT = { starting: 'recorder.recording', recording: 'recorder.recording', paused: 'recorder.paused', stopping: 'recorder.saving' };

export function mountLiveStrip(container) {
  const status = el('span', { class: 'live-status', 'data-role': 'live-status' });
  const elapsed = el('span', { class: 'recorder-elapsed', 'data-role': 'live-elapsed' });
  const button = (action, key, run) => el('button', { type: 'button', 'data-action': action, text: t(key), onclick: run });
  const pause = button('live-pause', 'recorder.pause', () => currentRecording()?.pause());
  const resume = button('live-resume', 'recorder.resume', () => currentRecording()?.resume());
  const stop = button('live-stop', 'recorder.stop', () => currentRecording()?.stop());
  const strip = el('div', { class: 'live-strip', 'data-role': 'live-recording', hidden: true },
                   [status, elapsed, pause, resume, stop]);

  function render() {
    const recording = currentRecording();
    // A recorder panel on screen shows the recording itself.
    strip.hidden = !recording || document.querySelector('.recorder') !== null;
    if (strip.hidden) return;
    strip.dataset.state = recording.state;
    status.textContent = t(STATE_TEXT[recording.state] ?? 'recorder.recording');
    // The texts follow a change of language.
    pause.textContent = t('recorder.pause');
    resume.textContent = t('recorder.resume');
    stop.textContent = t('recorder.stop');
    elapsed.textContent = formatDuration(recording.elapsedMs());
    pause.hidden = recording.state !== 'recording';
    resume.hidden = recording.state !== 'paused';
    stop.disabled = recording.state !== 'recording' && recording.state !== 'paused';
  }

  watch(render);
  setInterval(render, 500);
  render();
  container.append(strip);
}
