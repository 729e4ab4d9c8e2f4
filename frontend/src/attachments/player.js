// A recording or other sound played in the page, with its length once the file says it. The
// server's read link allows byte ranges, so the player can seek.
import { el } from '../common/dom.js';
import { t } from '../i18n/i18n.js';
import { formatDuration } from './label.js';

export function audioPlayer(item) {
  const length = el('span', { class: 'audio-length', 'data-role': 'audio-length' });
  const audio = el('audio', { controls: true, preload: 'metadata', src: item.url, 'data-role': 'audio' });
  audio.addEventListener('loadedmetadata', () => {
    const text = formatDuration(audio.duration);
    length.textContent = text ? t('attach.length', { duration: text }) : '';
  });
  return el('div', { class: 'audio-player' }, [audio, length]);
}
