// Adding a camera, and taking one away.

import {addCamera, listMachineCameras, removeCamera} from './api.js';
import {byId, element, notify} from './dom.js';

const kKinds = {
    file: {caption: 'A file on the server', hint: '/path/to/video.mp4'},
    stream: {caption: 'A network camera', hint: 'rtsp://user:password@camera/stream'},
    machine: {caption: 'A camera of this machine', hint: '/dev/video0'},
};

export async function openAddDialog(count) {
    const dialog = byId('camera-dialog');
    const name = element('input', {id: 'new-name', type: 'text', required: true});
    name.value = `Camera ${count + 1}`;
    const kind = element('select', {id: 'new-kind'},
        ...Object.entries(kKinds).map(([value, {caption}]) => element('option', {value}, caption)));
    const source = element('input', {id: 'new-source', type: 'text', required: true, spellcheck: 'false',
        list: 'machine-cameras', placeholder: kKinds.file.hint});
    const known = element('datalist', {id: 'machine-cameras'});
    const hint = element('p', {class: 'hint'});
    const error = element('p', {class: 'error', role: 'alert', hidden: true});
    kind.addEventListener('change', async () => {
        source.placeholder = kKinds[kind.value].hint;
        const cameras = kind.value === 'machine' ? await listMachineCameras().catch(() => []) : [];
        known.replaceChildren(...cameras.map(camera => element('option', {value: camera.source}, camera.name)));
        hint.textContent = kind.value !== 'machine' ? ''
            : cameras.length === 0 ? 'No camera is plugged in.'
            : `Plugged in: ${cameras.map(camera => `${camera.name} (${camera.source})`).join(', ')}`;
        if (cameras.length > 0)
            source.value = cameras[0].source;
    });
    const form = element('form', {method: 'dialog'},
        element('h2', {id: 'camera-dialog-title'}, 'Add camera'),
        element('label', {for: 'new-name'}, 'Name'), name,
        element('label', {for: 'new-kind'}, 'What it shows'), kind,
        element('label', {for: 'new-source'}, 'Address'), source, known, hint, error,
        element('div', {class: 'row end'},
            element('button', {type: 'button', onclick: () => dialog.close()}, 'Cancel'),
            element('button', {type: 'submit', class: 'primary'}, 'Add')));
    form.addEventListener('submit', async event => {
        event.preventDefault();
        try {
            await addCamera(name.value.trim(), source.value.trim());
            dialog.close();
            notify(`${name.value} was added.`);
        } catch (failure) {
            error.textContent = failure.message;
            error.hidden = false;
        }
    });
    dialog.replaceChildren(form);
    dialog.showModal();
    source.focus();
}

export function openRemoveDialog(camera) {
    const dialog = byId('confirm-dialog');
    const remove = async () => {
        dialog.close();
        try {
            await removeCamera(camera.id);
            notify(`${camera.name} was removed.`);
        } catch (error) {
            notify(error.message);
        }
    };
    dialog.replaceChildren(element('form', {method: 'dialog'},
        element('h2', {id: 'confirm-dialog-title'}, `Remove ${camera.name}?`),
        element('p', {}, 'Its record and its settings go with it.'),
        element('div', {class: 'row end'},
            element('button', {type: 'button', onclick: () => dialog.close()}, 'Keep'),
            element('button', {type: 'button', class: 'primary', 'data-action': 'remove', onclick: remove}, 'Remove'))));
    dialog.showModal();
}
