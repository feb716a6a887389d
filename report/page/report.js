'use strict';
(function () {
    const table = document.getElementById('files');
    const body = table.tBodies[0];
    const rows = Array.from(body.rows);
    const search = document.getElementById('search');
    const shown = document.getElementById('shown');
    const buttons = Array.from(document.querySelectorAll('#summary button[data-filter]'));
    const more = document.getElementById('more');
    const step = Number(table.dataset.rowsAtOnce);
    let filter = null;
    let limit = step;

    function matches(row) {
        if (filter !== null) {
            const [kind, value] = filter.split(':');
            if (kind === 'status' && row.dataset.status !== value) return false;
            if (kind === 'class' && row.dataset.class !== value) return false;
            if (kind === 'flag' && !row.dataset.flags.split(' ').includes(value)) return false;
        }
        const words = search.value.trim().toLowerCase();
        return words === '' || row.dataset.search.includes(words);
    }

    function apply() {
        let count = 0, visible = 0;
        for (const row of rows) {
            const show = matches(row) && visible < limit;
            count += matches(row);
            visible += show;
            if (row.hidden === show) row.hidden = !show;
        }
        shown.textContent = count + ' of ' + rows.length + ' files match' +
            (visible < count ? ', the first ' + visible + ' shown: scroll for more' : '');
        more.hidden = visible >= count;
    }

    function restart() {
        limit = step;
        apply();
    }

    // More rows as the end of the table comes into view.
    new IntersectionObserver((entries) => {
        if (entries.some((entry) => entry.isIntersecting) && !more.hidden) {
            limit += step;
            apply();
        }
    }).observe(more);

    document.getElementById('summary').addEventListener('click', (event) => {
        const button = event.target.closest('button[data-filter]');
        if (!button) return;
        const value = button.dataset.filter;
        filter = filter === value || value === 'all' ? null : value;
        for (const other of buttons) {
            other.setAttribute('aria-pressed', String(other.dataset.filter === filter));
        }
        restart();
    });
    search.addEventListener('input', restart);

    table.tHead.addEventListener('click', (event) => {
        const header = event.target.closest('th[data-sort]');
        if (!header) return;
        const key = header.dataset.sort;
        const descending = header.getAttribute('aria-sort') === 'ascending';
        for (const other of table.tHead.querySelectorAll('th[data-sort]')) {
            other.removeAttribute('aria-sort');
        }
        header.setAttribute('aria-sort', descending ? 'descending' : 'ascending');
        const numeric = header.dataset.type === 'number';
        const value = (row) => numeric ? Number(row.dataset[key]) : row.dataset[key];
        rows.sort((a, b) => {
            const x = value(a), y = value(b);
            const order = x < y ? -1 : x > y ? 1 : 0;
            return descending ? -order : order;
        });
        body.append(...rows);
        restart();
    });

    // The 3D view.
    const viewer = document.getElementById('viewer');
    const message = document.getElementById('viewer-message');
    const data = {};
    let three = null, renderer = null, controls = null, drawnScene = null;
    window.QuadwiseView = { register: (id, value) => { data[id] = value; } };

    function load(source) {
        return new Promise((resolve, reject) => {
            const script = document.createElement('script');
            script.src = source;
            script.onload = resolve;
            script.onerror = () => reject(new Error('cannot load ' + source));
            document.head.append(script);
        });
    }

    const backShader = {
        vertexShader: 'void main() { gl_Position = projectionMatrix * modelViewMatrix * ' +
            'vec4(position, 1.0); }',
        // The report's warning stripes, whatever the surface's colour.
        fragmentShader: 'void main() { float band = mod(floor((gl_FragCoord.x + ' +
            'gl_FragCoord.y) / 6.0), 2.0); gl_FragColor = band < 1.0 ? ' +
            'vec4(0.94, 0.28, 0.14, 1.0) : vec4(0.98, 0.8, 0.0, 1.0); }',
    };

    function draw(file) {
        const THREE = window.THREE;
        const holder = document.getElementById('viewer-canvas');
        if (renderer === null) {
            renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
            renderer.setSize(640, 480);
            renderer.setClearColor(0xdce6f2);
            holder.append(renderer.domElement);
        }
        const scene = new THREE.Scene();
        const camera = new THREE.PerspectiveCamera(35, 640 / 480, 0.01, 1000);
        scene.add(new THREE.AmbientLight(0xffffff, 0.45));
        const headlight = new THREE.DirectionalLight(0xffffff, 0.7);
        headlight.position.set(-1, 2, 3);
        camera.add(headlight);
        scene.add(camera);
        const wraps = { repeat: THREE.RepeatWrapping, mirror: THREE.MirroredRepeatWrapping,
            clamp: THREE.ClampToEdgeWrapping };
        const loader = new THREE.TextureLoader();
        // Each brush's picture once, however many surfaces it paints; the view
        // is drawn when every picture has loaded.
        const loads = [];
        const maps = (file.textures || []).map((texture, number) => {
            let map = null;
            loads.push(new Promise((resolve) => {
                map = loader.load(texture.image, resolve, undefined, () => {
                    // A picture the browser cannot read leaves its surfaces their colour.
                    file.surfaces.forEach((surface, s) => {
                        if (surface.texture !== number) return;
                        fronts[s].map = null;
                        fronts[s].color.set(surface.colour);
                        fronts[s].needsUpdate = true;
                    });
                    resolve();
                });
            }));
            map.wrapS = wraps[texture.wrapS];
            map.wrapT = wraps[texture.wrapT];
            // v runs down the picture, as in glTF.
            map.flipY = false;
            // The pictures' sides are powers of two, which WebGL 1 mipmaps as
            // they are; close up a brush's pixels stay square, as in the glb.
            map.magFilter = THREE.NearestFilter;
            // Where three.js manages colour, the picture is sRGB as the surfaces'
            // colours are; older releases take both as they stand.
            if (THREE.SRGBColorSpace !== undefined) map.colorSpace = THREE.SRGBColorSpace;
            return map;
        });
        const fronts = file.surfaces.map((surface) => new THREE.MeshPhongMaterial({
            color: surface.texture === undefined ? surface.colour : 0xffffff,
            map: surface.texture === undefined ? null : maps[surface.texture],
            flatShading: true, shininess: 0, side: THREE.FrontSide }));
        const back = new THREE.ShaderMaterial(Object.assign({ side: THREE.BackSide }, backShader));
        const box = new THREE.Box3();
        const names = document.getElementById('viewer-objects');
        names.replaceChildren();
        for (const object of file.objects) {
            const item = document.createElement('li');
            item.textContent = object.name;
            names.append(item);
            const geometry = new THREE.BufferGeometry();
            // One group of triangles per surface, for its material: the
            // triangles' corners in the groups' order.
            const bySurface = new Map();
            object.surfaces.forEach((surface, t) => {
                if (!bySurface.has(surface)) bySurface.set(surface, []);
                bySurface.get(surface).push(t);
            });
            const corners = [];
            for (const [surface, triangles] of bySurface) {
                geometry.addGroup(corners.length, 3 * triangles.length, surface);
                for (const t of triangles) corners.push(3 * t, 3 * t + 1, 3 * t + 2);
            }
            if (object.uvs) {
                // A point that painted polygons share may lie in another place
                // on the picture for each: every corner is a vertex of its own.
                const positions = new Float32Array(3 * corners.length);
                const uvs = new Float32Array(2 * corners.length);
                corners.forEach((corner, k) => {
                    const point = object.triangles[corner];
                    positions[3 * k] = object.points[3 * point];
                    positions[3 * k + 1] = object.points[3 * point + 1];
                    positions[3 * k + 2] = object.points[3 * point + 2];
                    uvs[2 * k] = object.uvs[2 * corner];
                    uvs[2 * k + 1] = object.uvs[2 * corner + 1];
                });
                geometry.setAttribute('position', new THREE.BufferAttribute(positions, 3));
                geometry.setAttribute('uv', new THREE.BufferAttribute(uvs, 2));
            } else {
                geometry.setAttribute('position',
                    new THREE.BufferAttribute(new Float32Array(object.points), 3));
                geometry.setIndex(corners.map((corner) => object.triangles[corner]));
            }
            geometry.computeBoundingBox();
            box.union(geometry.boundingBox);
            scene.add(new THREE.Mesh(geometry, fronts));
            scene.add(new THREE.Mesh(geometry, back));
            // The sides of holes in red, edges of three faces or more in
            // magenta, drawn over the faces.
            for (const [key, colour] of [['holes', 0xff0000], ['crowded', 0xff00ff]]) {
                if (!object[key]) continue;
                const lines = new THREE.BufferGeometry();
                lines.setAttribute('position',
                    new THREE.BufferAttribute(new Float32Array(object.points), 3));
                lines.setIndex(object[key]);
                const material = new THREE.LineBasicMaterial({ color: colour, depthTest: false });
                const drawn = new THREE.LineSegments(lines, material);
                drawn.renderOrder = 1;
                scene.add(drawn);
            }
        }
        const centre = box.getCenter(new THREE.Vector3());
        const size = Math.max(box.getSize(new THREE.Vector3()).length(), 1e-6);
        camera.near = size / 100;
        camera.far = size * 100;
        camera.position.copy(centre).add(new THREE.Vector3(1, 1.2, 1.6).normalize()
            .multiplyScalar(size * 1.6));
        camera.updateProjectionMatrix();
        if (controls !== null) controls.dispose();
        controls = new THREE.OrbitControls(camera, renderer.domElement);
        controls.target.copy(centre);
        controls.addEventListener('change', () => renderer.render(scene, camera));
        controls.update();
        renderer.render(scene, camera);
        drawnScene = scene;
        return Promise.all(loads).then(() => {
            // Another file may have been opened meanwhile.
            if (drawnScene !== scene) return;
            renderer.render(scene, camera);
            viewer.dataset.drawn = 'yes';
        });
    }

    async function open(button) {
        const row = button.closest('tr');
        viewer.hidden = false;
        viewer.dataset.drawn = 'no';
        document.getElementById('viewer-title').textContent = row.dataset.path;
        const before = row.querySelector('img.before');
        const picture = document.getElementById('viewer-before');
        picture.hidden = !before;
        if (before) picture.src = before.getAttribute('src');
        message.textContent = '';
        try {
            if (!document.body.dataset.three) {
                throw new Error('The 3D view needs three.js: install Debian\'s libjs-three ' +
                    'and convert again.');
            }
            if (three === null) {
                three = load('three/three.min.js').then(() => load('three/OrbitControls.js'));
            }
            await three;
            const id = button.dataset.view;
            if (!(id in data)) await load(button.dataset.source);
            await draw(data[id]);
        } catch (error) {
            message.textContent = error.message;
        }
    }

    body.addEventListener('click', (event) => {
        const button = event.target.closest('button[data-view]');
        if (button) open(button);
    });
    document.getElementById('viewer-close').addEventListener('click', () => {
        viewer.hidden = true;
    });
    document.addEventListener('keydown', (event) => {
        if (event.key === 'Escape') viewer.hidden = true;
    });
    apply();
    // When the page is laid out and answers its controls; the benchmark reads it.
    void table.offsetHeight;
    window.quadwiseReadyAt = performance.now();
    document.body.dataset.ready = 'yes';
})();
